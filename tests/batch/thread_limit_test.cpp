// pcoa-batch where the system refuses threads once some have started (a
// process limit, as in containers): the run goes on with the threads it is
// granted and writes the same bytes as on one thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using namespace batch_test;

// Euclidean distances among n points of the plane and a third coordinate,
// at full precision: 300 objects make a text of more than 1 MiB, which the
// reader shares among its threads.
std::string distances(int n) {
  std::vector<double> x(static_cast<std::size_t>(3 * n));
  unsigned long long state = 2463534242ULL;
  for (double& v : x) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  std::string text;
  char cell[32];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double d =
            x[static_cast<std::size_t>(3 * i + c)] - x[static_cast<std::size_t>(3 * j + c)];
        s += d * d;
      }
      std::snprintf(cell, sizeof cell, "%.17g", std::sqrt(s));
      text += cell;
      text += j + 1 < n ? ' ' : '\n';
    }
  }
  return text;
}

// The command run as a user of its own (no other process of it exists, so
// that the limit counts this program's threads alone) allowed `tasks`
// threads in all, its main thread included.
std::vector<std::string> limited(int tasks, std::vector<std::string> command) {
  const std::string uid = std::to_string(200000 + getpid() % 100000);
  // LeakSanitizer's check at the end needs a thread of its own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> argv = {
      "/usr/bin/env",
      "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0",
      "/usr/bin/setpriv",
      "--reuid=" + uid,
      "--regid=" + uid,
      "--clear-groups",
      "/usr/bin/prlimit",
      "--nproc=" + std::to_string(tasks),
      "--"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

TEST(ThreadLimit, TheRunTakesTheThreadsItIsGranted) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a process limit that counts one program's threads alone needs a user id "
                    "of its own, which only root can switch to";
  }
  if (!exists("/usr/bin/setpriv") || !exists("/usr/bin/prlimit")) {
    GTEST_SKIP() << "setpriv and prlimit (util-linux) are not installed";
  }
  RunOptions in;
  in.input_text = distances(300);
  ASSERT_GT(in.input_text.size(), std::size_t{1} << 20);
  struct Case {
    const char* correction;
    const char* solver;
  };
  for (const Case c :
       {Case{"cailliez", "dense"}, Case{"lingoes", "dense"}, Case{"none", "iterative"}}) {
    const std::vector<std::string> args = {
        "-", "--correction", c.correction, "--solver", c.solver, "--axes", "3", "--stdout", "-q"};
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--threads", "1"});
    const Result expected = batch(one, in);
    ASSERT_EQ(expected.status, 0) << expected.err;
    // The main thread alone; two threads; five: the team of 16 is refused
    // its second, third or sixth thread.
    for (const int tasks : {1, 2, 5}) {
      SCOPED_TRACE(std::string(c.correction) + " " + c.solver + ", threads allowed " +
                   std::to_string(tasks));
      std::vector<std::string> many = args;
      many.insert(many.end(), {"--threads", "16"});
      many.insert(many.begin(), BATCH);
      const Result r = run(limited(tasks, many), in);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(r.out == expected.out) << "the coordinates differ from one thread's";
    }
  }
}

}  // namespace
