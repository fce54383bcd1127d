// The progress line: on the error stream when it is a terminal, rewritten
// in place step by step and cleared at the end; never when the stream is a
// file or a pipe, nor under --quiet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>

#include "support.hpp"

namespace {

using namespace batch_test;

// Runs pcoa-batch with its error stream on a new terminal; returns what
// reached the terminal.
std::string on_a_terminal(const std::vector<std::string>& args, int& status) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  const std::string slave_name = ptsname(master);
  int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::vector<std::string> argv = {BATCH};
  argv.insert(argv.end(), args.begin(), args.end());
  pcoa_test::Options o;
  o.err = pcoa_test::Stream::descriptor(slave);
  o.out = pcoa_test::Stream::null();
  pcoa_test::Process program(argv, o);
  close(slave);
  std::string seen;
  char buffer[4096];
  for (;;) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 200) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        seen.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (auto r = program.wait_within(std::chrono::milliseconds(0))) {
      status = r->exited() ? r->status : -1;
      break;
    }
  }
  close(master);
  return seen;
}

TEST(Progress, StepsOnATerminalOnly) {
  int status = -1;
  const std::string cailliez = DATA + "/r-write-csv.csv";
  const std::string seen =
      on_a_terminal({cailliez, "--stdout", "--correction", "cailliez"}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen,
            "\rpcoa-batch: reading...\033[K"
            "\rpcoa-batch: pass 1: centring...\033[K"
            "\rpcoa-batch: pass 1: decomposition...\033[K"
            "\rpcoa-batch: pass 1: the Special matrix...\033[K"
            "\rpcoa-batch: pass 2: centring...\033[K"
            "\rpcoa-batch: pass 2: decomposition...\033[K"
            "\r\033[K");
  EXPECT_EQ(on_a_terminal({cailliez, "--stdout", "--quiet", "--correction", "cailliez"}, status),
            "");
  EXPECT_EQ(status, 0);
  // On a pipe: nothing.
  EXPECT_EQ(batch({cailliez, "--stdout", "--correction", "cailliez"}).err, "");
}

}  // namespace
