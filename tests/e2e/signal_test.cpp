// The signals that end a run, each at the three moments a run can meet it:
// while it waits for an answer, while it computes, and while a write to its
// console waits for a reader that does not read.  Every ending gives status
// 1 and its line, and leaves the results file as an exact beginning of the
// listing that the run writes when left alone, in whole lines.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using pcoa_e2e::Console;
using pcoa_e2e::Finished;
using pcoa_e2e::Folder;
using pcoa_e2e::hashed_distances;
using pcoa_e2e::ProgramRun;
using pcoa_e2e::read_file;
using pcoa_e2e::run_with;
using pcoa_e2e::write_file;

struct Ending {
  int sig;
  const char* name;
  const char* line;  // on the error stream
};

const Ending ENDINGS[] = {
    {SIGINT, "INT", "Interrupt\n"}, {SIGTERM, "TERM", "Killed\n"}, {SIGHUP, "HUP", "Killed\n"},
    {SIGQUIT, "QUIT", "Killed\n"},  {SIGUSR1, "USR1", "Killed\n"}, {SIGUSR2, "USR2", "Killed\n"},
    {SIGALRM, "ALRM", "Killed\n"},
};

enum class Moment { waiting, computing, blocked_console };

const char* const MOMENT_NAMES[] = {"WhileWaiting", "WhileComputing", "WhileTheConsoleIsBlocked"};

void PrintTo(const Ending& e, std::ostream* os) { *os << "SIG" << e.name; }
void PrintTo(Moment m, std::ostream* os) { *os << MOMENT_NAMES[static_cast<int>(m)]; }

// A table of counts of 400 objects by 400 variables, every row with a
// count above zero.
std::string counts_400() {
  std::string text;
  for (int i = 1; i <= 400; ++i) {
    for (int j = 1; j <= 400; ++j) {
      text += std::to_string((i * 31 + j * 17 + i * j) % 10 + (j == 1 ? 1 : 0));
      text += j < 400 ? ' ' : '\n';
    }
  }
  return text;
}

struct RunPlan {
  std::string input_name;
  std::string input;
  std::string answers;  // up to the moment; "0\n" more completes the run
  Console console;
};

RunPlan plan_for(Moment m) {
  switch (m) {
    case Moment::waiting:
      // Two objects 3 apart; the signal comes at the save question.
      return {"d.txt", "0 3\n3 0\n", "1\nout.txt\n1\nd.txt\n2\n0\n3\n", Console::file};
    case Moment::computing:
      // Intermediate printing and the Cailliez correction at full size: a
      // long computation with a long listing.
      return {"d.txt", hashed_distances(400), "1\nout.txt\n-1\nd.txt\n400\n0\n2\n", Console::file};
    case Moment::blocked_console:
      // Raw data under intermediate printing: "Raw data:" goes to the
      // results file, then the transformed table, 1.6 MB, to the console.
      return {"raw.txt", counts_400(), "1\nout.txt\n-2\nraw.txt\n400\n400\n1\n1\n3\n",
              Console::unread_pipe};
  }
  return {};
}

struct Written {
  std::string listing;
  std::string console;
};

// What the run left alone writes.
Written complete_run(const RunPlan& plan) {
  Folder folder;
  write_file(folder.path() + "/" + plan.input_name, plan.input);
  Finished f =
      run_with(folder.path(), plan.answers + "0\n", folder.path() + ".stdout", [] { return true; });
  EXPECT_EQ(f.status, 0) << f.err;
  return {read_file(folder.path() + "/out.txt"), read_file(folder.path() + ".stdout")};
}

class SignalEnding : public testing::TestWithParam<std::tuple<Ending, Moment>> {};

TEST_P(SignalEnding, KeepsTheListingUpToItsLastWholeLine) {
  const auto [ending, moment] = GetParam();
  if (moment == Moment::blocked_console && read_file("/proc/self/syscall").empty()) {
    GTEST_SKIP() << "the system does not show the system call a process waits in";
  }
  const RunPlan plan = plan_for(moment);
  const Written whole = complete_run(plan);
  const std::string& complete = whole.listing;
  ASSERT_FALSE(complete.empty());

  // A run that finished its computation before the signal came met it
  // waiting instead; it is tried again.
  for (int attempt = 1;; ++attempt) {
    Folder folder;
    const std::string& dir = folder.path();
    write_file(dir + "/" + plan.input_name, plan.input);
    ProgramRun run(dir, plan.console);
    run.answer(plan.answers);
    switch (moment) {
      case Moment::waiting: ASSERT_TRUE(run.wait_for("(1) Yes")); break;
      case Moment::computing: {
        ASSERT_TRUE(run.wait_for("to positive eigenvalues only"));
        // Once the listing has begun to reach the file.
        struct stat st {};
        for (int k = 0;
             k < 12000 && (stat((dir + "/out.txt").c_str(), &st) != 0 || st.st_size == 0); ++k) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        break;
      }
      case Moment::blocked_console: ASSERT_TRUE(run.wait_for_blocked_console()); break;
    }
    run.signal(ending.sig);
    const int status = run.status_within(20);
    if (moment == Moment::computing && run.console().find("(1) Yes") != std::string::npos &&
        attempt < 5) {
      continue;
    }
    ASSERT_NE(status, -2) << "still running 20 seconds after the signal";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run.errors(), ending.line);
    const std::string partial = read_file(dir + "/out.txt");
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(partial.back(), '\n');
    EXPECT_EQ(partial, complete.substr(0, partial.size()));
    switch (moment) {
      case Moment::waiting:
        // Two objects 3 apart: eigenvalues 4.5 and 0.  The save answer 0
        // adds nothing to the listing.
        EXPECT_EQ(partial,
                  "\n"
                  " *** Results of PCoA on the original distance matrix ***\n"
                  "\n"
                  " Trace of Gower-centred matrix =            4.50000\n"
                  "\n"
                  " PCoA eigenvalues\n"
                  "    4.50000   0.00000\n"
                  "\n"
                  " There are no negative eigenvalues.\n"
                  " No correction is necessary.\n"
                  "\n"
                  " Sum of computed eigenvalues =              4.50000\n"
                  "\n");
        EXPECT_EQ(partial, complete);
        break;
      case Moment::computing:
        EXPECT_EQ(run.console().find("(1) Yes"), std::string::npos)
            << "the signal came after the computation, " << attempt << " times";
        EXPECT_LT(partial.size(), complete.size());
        break;
      case Moment::blocked_console:
        // Every line of "Raw data:" was written before the console blocked;
        // the next lines of the listing come after the transformed table.
        EXPECT_EQ(partial, complete.substr(0, complete.find("\n Original matrix D")));
        {
          // The console holds whole lines too: a write that waited had
          // handed over none of its line.
          const std::string console = run.drain_console();
          ASSERT_FALSE(console.empty());
          EXPECT_EQ(console.back(), '\n');
          EXPECT_EQ(console, whole.console.substr(0, console.size()));
        }
        break;
    }
    break;
  }
}

std::string case_name(const testing::TestParamInfo<std::tuple<Ending, Moment>>& info) {
  return std::string(std::get<0>(info.param).name) +
         MOMENT_NAMES[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EverySignalAtEveryMoment, SignalEnding,
                         testing::Combine(testing::ValuesIn(ENDINGS),
                                          testing::Values(Moment::waiting, Moment::computing,
                                                          Moment::blocked_console)),
                         case_name);

// A signal that the caller asks to ignore: an interrupt, a hang-up (nohup)
// or a quit (a job started in the background) stays ignored; the other
// requests to terminate end the run all the same.
TEST(SignalIgnoredByTheCaller, StaysIgnoredOnlyForInterruptHangUpAndQuit) {
  for (const Ending& ending : ENDINGS) {
    SCOPED_TRACE(ending.name);
    const bool stays_ignored =
        ending.sig == SIGINT || ending.sig == SIGHUP || ending.sig == SIGQUIT;
    Folder folder;
    const std::string& dir = folder.path();
    write_file(dir + "/d.txt", "0 3\n3 0\n");
    ProgramRun run(dir, Console::file, ending.sig);
    ASSERT_TRUE(run.wait_for("(1) In a file"));
    run.signal(ending.sig);
    run.answer("0\n1\nd.txt\n2\n0\n3\n0\n");
    if (stays_ignored) {
      EXPECT_EQ(run.status(), 0);
      EXPECT_EQ(run.errors(), "");
      EXPECT_NE(run.console().find("End of program."), std::string::npos);
    } else {
      EXPECT_EQ(run.status(), 1);
      EXPECT_EQ(run.errors(), "Killed\n");
    }
  }
}

}  // namespace
