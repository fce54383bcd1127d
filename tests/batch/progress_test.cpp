// The progress line: on the error stream when it is a terminal, rewritten
// in place step by step and cleared at the end; never when the stream is a
// file or a pipe, nor under --quiet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include "support.hpp"

namespace {

using namespace batch_test;

// Runs pcoa-batch with its error stream on a new terminal; returns what
// reached the terminal.
std::string on_a_terminal(const std::vector<std::string>& args, int& status) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  const std::string slave_name = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(slave, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(BATCH.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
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
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  close(master);
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
