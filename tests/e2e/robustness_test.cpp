// Whole runs that a case file cannot describe: signals at chosen moments,
// and the end of the answers at every prompt.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using pcoa_e2e::make_temp_dir;
using pcoa_e2e::read_file;
using pcoa_e2e::ProgramRun;
using pcoa_e2e::write_file;

// A non-Euclidean matrix of n objects: Bray-Curtis distances of random
// counts, written as the program reads it.
std::string bray_curtis_matrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::poisson_distribution<int> count(3.0);
  const int p = 30;
  std::vector<std::vector<int>> x(n, std::vector<int>(p));
  for (auto& row : x) {
    for (int& v : row) v = count(rng);
    row[0] += 1;
  }
  std::string text;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double a = 0, b = 0;
      for (int k = 0; k < p; ++k) {
        a += std::abs(x[i][k] - x[j][k]);
        b += x[i][k] + x[j][k];
      }
      std::snprintf(buf, sizeof buf, "%.6f ", a / b);
      text += buf;
    }
    text += "\n";
  }
  return text;
}

bool ends_in_whole_line(const std::string& text) { return text.empty() || text.back() == '\n'; }

TEST(Signals, InterruptWhileWaitingKeepsTheListing) {
  std::string dir = make_temp_dir();
  write_file(dir + "/d.txt", "0 3\n3 0\n");
  ProgramRun run(dir);
  run.answer("1\nout.txt\n1\nd.txt\n2\n0\n3\n");
  ASSERT_TRUE(run.wait_for("(1) Yes"));
  run.signal(SIGINT);
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.errors(), "Interrupt\n");
  // The listing of the pass was written before the save question.
  std::string listing = read_file(dir + "/out.txt");
  EXPECT_NE(listing.find(" Sum of computed eigenvalues =              4.50000\n"),
            std::string::npos)
      << listing;
  EXPECT_TRUE(ends_in_whole_line(listing));
}

TEST(Signals, TerminateWhileComputingLeavesOnlyWholeLines) {
  std::string dir = make_temp_dir();
  write_file(dir + "/d.txt", bray_curtis_matrix(400, 11));
  ProgramRun run(dir);
  // Intermediate printing and the Cailliez correction at full size: a long
  // computation with a long listing.
  run.answer("1\nout.txt\n-1\nd.txt\n400\n0\n2\n");
  ASSERT_TRUE(run.wait_for("to positive eigenvalues only"));
  run.signal(SIGTERM);
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.errors(), "Killed\n");
  EXPECT_TRUE(ends_in_whole_line(read_file(dir + "/out.txt")));
}

TEST(Signals, InterruptIgnoredByTheCallerStaysIgnored) {
  std::string dir = make_temp_dir();
  write_file(dir + "/d.txt", "0 3\n3 0\n");
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old);
  ProgramRun run(dir);
  sigaction(SIGINT, &old, nullptr);
  ASSERT_TRUE(run.wait_for("(1) In a file"));
  run.signal(SIGINT);
  run.answer("0\n1\nd.txt\n2\n0\n3\n0\n");
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(run.errors(), "");
}

// The answers of a whole run; cut after each one in turn, the run must end
// with the end-of-input report of the console and no other trace.
TEST(EndOfAnswers, AtEveryPrompt) {
  const std::vector<std::string> answers = {"1", "out.txt", "-2", "raw.txt", "2",  "3",
                                            "1", "7",       "2",  "1",       "coords.txt"};
  for (std::size_t k = 0; k < answers.size(); ++k) {
    std::string dir = make_temp_dir();
    write_file(dir + "/raw.txt", "1 2 3\n3 2 1\n");
    ProgramRun run(dir);
    for (std::size_t i = 0; i < k; ++i) run.answer(answers[i] + "\n");
    run.close_answers();
    EXPECT_EQ(run.status(), 3) << "after " << k << " answers";
    EXPECT_EQ(run.errors(),
              "list in: end of file\napparent state: unit 5 (unnamed)\nlast format: list "
              "io\nlately reading sequential formatted external IO\n")
        << "after " << k << " answers";
    EXPECT_TRUE(ends_in_whole_line(run.console()));
  }
}

}  // namespace
