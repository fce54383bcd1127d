// pcoa-batch under every signal that ends a run, at random moments of its
// reading, analysis and writes: into a folder, onto standard output as a
// file and as a pipe that nobody reads.  The promise: status 0 and the
// whole results, or status 1, its one line, no folder and no hidden folder
// left, and standard output a beginning of the whole in whole lines.
// PCOA_SIGNAL_ROUNDS sets the rounds of each destination (default 6).
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "support.hpp"

namespace {

using namespace batch_test;
using pcoa_test::Options;
using pcoa_test::Stream;

const int ENDING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// n objects at random points, city-block distances: negative eigenvalues,
// so that the Cailliez correction has work, and some n axes of results.
std::string city_block(int n) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<double> x(static_cast<std::size_t>(n)), y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = u(random);
    y[i] = u(random);
  }
  std::string text;
  char cell[32];
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < x.size(); ++j) {
      std::snprintf(cell, sizeof cell, "%s%.5f", j > 0 ? " " : "",
                    std::fabs(x[i] - x[j]) + std::fabs(y[i] - y[j]));
      text += cell;
    }
    text += '\n';
  }
  return text;
}

std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out[e.path().filename().string()] = slurp(e.path().string());
  }
  return out;
}

enum class Destination { folder, stdout_file, stdout_unread_pipe, folder_and_stdout };
const char* const DESTINATION_NAMES[] = {"a folder", "standard output to a file",
                                         "standard output to a pipe nobody reads",
                                         "a folder and standard output"};

int rounds() {
  const char* set = std::getenv("PCOA_SIGNAL_ROUNDS");
  return set != nullptr && std::atoi(set) > 0 ? std::atoi(set) : 6;
}

TEST(SignalHarness, EveryEndingSignalAtRandomMomentsOfTheWrites) {
  TempDir dir;
  spill(dir / "d.txt", city_block(260));
  const std::vector<std::string> options = {"--correction", "cailliez", "--threads", "2"};
  std::vector<std::string> argv = {BATCH, dir / "d.txt"};
  argv.insert(argv.end(), options.begin(), options.end());
  // The whole results, and how long a run takes.
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::string> whole_argv = argv;
  whole_argv.insert(whole_argv.end(), {"-o", dir / "whole", "--stdout", "--quiet"});
  const Result whole = pcoa_test::run(whole_argv);
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_GT(whole.out.size(), 200000u);  // more than a pipe holds
  const auto fresh = contents(dir / "whole");
  const std::string out_file = dir.path() + "/../stdout.tsv";

  std::mt19937 random(2027);
  // Half the moments anywhere in the run, half in its last part, where the
  // files are written.
  std::uniform_real_distribution<double> anywhere(0.0, 1.3), late(0.7, 1.3);
  std::map<int, int> endings;
  for (int d = 0; d < 4; ++d) {
    const auto destination = static_cast<Destination>(d);
    for (int round = 0; round < rounds(); ++round) {
      const int sig = ENDING[static_cast<std::size_t>(random() % 7)];
      const double at = round % 2 == 0 ? anywhere(random) : late(random);
      SCOPED_TRACE(std::string(DESTINATION_NAMES[d]) + ", round " + std::to_string(round) +
                   ", signal " + std::to_string(sig) + " at " + std::to_string(at));
      std::vector<std::string> run_argv = argv;
      const bool to_folder =
          destination == Destination::folder || destination == Destination::folder_and_stdout;
      const bool to_stdout = destination != Destination::folder;
      if (to_folder) run_argv.insert(run_argv.end(), {"-o", dir / "out"});
      if (to_stdout) run_argv.push_back("--stdout");
      run_argv.push_back("--quiet");
      Options o;
      o.err = Stream::pipe();
      o.out = destination == Destination::stdout_unread_pipe ? Stream::pipe()
              : to_stdout                                    ? Stream::file(out_file)
                                                             : Stream::null();
      pcoa_test::Process p(run_argv, o);
      std::this_thread::sleep_for(took * at);
      p.signal(sig);
      const std::string piped =
          destination == Destination::stdout_unread_pipe ? p.drain_out() : std::string();
      const std::string err = p.drain_err();
      const Result r = p.wait();
      const std::string out = destination == Destination::stdout_unread_pipe ? piped
                              : to_stdout                                    ? slurp(out_file)
                                                                             : std::string();
      // A signal before the handlers are set ends the program at once,
      // before it has made anything.
      ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 128 + sig)
          << r.status << ": " << err;
      ++endings[r.status];
      if (r.status == 0) {
        if (to_folder) {
          EXPECT_EQ(contents(dir / "out"), fresh);
        }
        if (to_stdout) {
          EXPECT_EQ(out, whole.out);
        }
        std::filesystem::remove_all(dir / "out");
      } else {
        if (r.status == 1) {
          EXPECT_TRUE(err == "pcoa-batch: interrupted; nothing was written\n" ||
                      err ==
                          "pcoa-batch: interrupted while writing to standard output" +
                              std::string(to_folder ? "; " + (dir / "out") + " was not made" : "") +
                              "\n")
              << err;
        }
        EXPECT_TRUE(out.empty() || out.back() == '\n') << out.size();
        EXPECT_EQ(whole.out.compare(0, out.size(), out), 0);
      }
      // Never a partial folder, never a hidden one.
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"d.txt", "whole"}));
    }
  }
  std::printf("signal harness: %d runs finished, %d interrupted, %d ended before the handlers\n",
              endings[0], endings[1], static_cast<int>(4 * rounds()) - endings[0] - endings[1]);
  // The moments reach both sides: runs interrupted and runs that finished.
  EXPECT_GT(endings[1], 0);
  EXPECT_GT(endings[0] + endings[1], 0);
}

// A write that waits on a pipe nobody reads ends with the signal, without
// a reader coming; the pipe holds whole lines.
TEST(SignalHarness, AWriteThatWaitsForNoReaderEndsWithTheSignal) {
  // Lines of about 5 and 14 KiB: the longer ones leave a pipe that still
  // shows room too full to take a whole line.
  for (const auto& [objects, sig] : {std::pair{260, SIGINT}, {260, SIGTERM}, {750, SIGTERM}}) {
    SCOPED_TRACE(objects);
    SCOPED_TRACE(sig);
    TempDir dir;
    spill(dir / "d.txt", city_block(objects));
    const std::vector<std::string> argv = {BATCH, dir / "d.txt", "--stdout", "--quiet"};
    const auto t0 = std::chrono::steady_clock::now();
    const Result whole = pcoa_test::run(argv);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.out.size(), 200000u);
    Options o;
    o.out = Stream::pipe();
    o.err = Stream::pipe();
    pcoa_test::Process p(argv, o);
    // Long after the run would have ended: it waits for room in the pipe.
    std::this_thread::sleep_for(3 * took + std::chrono::milliseconds(500));
    p.signal(sig);
    const std::optional<Result> r = p.wait_within(std::chrono::seconds(20));
    ASSERT_TRUE(r.has_value()) << "still running 20 seconds after the signal";
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(p.drain_err(), "pcoa-batch: interrupted while writing to standard output\n");
    const std::string out = p.drain_out();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(whole.out.compare(0, out.size(), out), 0);
  }
}

// A signal that the caller ignores: an interrupt, a hang-up or a quit (a
// job in the background, nohup) stays ignored; the other requests to end
// end the run all the same.  The run waits on its standard input when the
// signal comes, then gets the input and finishes.
TEST(SignalHarness, IgnoredOnlyForInterruptHangUpAndQuit) {
  if (slurp("/proc/self/syscall").empty()) GTEST_SKIP() << "no /proc/PID/syscall";
  const std::string matrix = slurp(DATA + "/r-write-csv.csv");
  for (int sig : ENDING) {
    SCOPED_TRACE(sig);
    const bool stays_ignored = sig == SIGINT || sig == SIGHUP || sig == SIGQUIT;
    Options o;
    o.in = Stream::pipe();
    o.err = Stream::pipe();
    o.ignored = {sig};
    pcoa_test::Process p({BATCH, "-", "--stdout", "--quiet"}, o);
    // Waits until the program reads its standard input ("0 0x0 ...": read
    // on descriptor 0).
    const std::string syscall = "/proc/" + std::to_string(p.pid()) + "/syscall";
    int seen = 0;
    for (int k = 0; k < 10000 && seen < 5; ++k) {
      seen = slurp(syscall).rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0 ? seen + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(seen, 5);
    p.signal(sig);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.write(matrix);
    p.close_input();
    const std::string err = p.drain_err();
    const Result r = p.wait();
    if (stays_ignored) {
      EXPECT_EQ(r.status, 0) << err;
      EXPECT_NE(r.out.find("id\tPC1"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(err, "pcoa-batch: interrupted; nothing was written\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
