// Whole runs under faults that a case file cannot set up: a coordinates file
// that cannot grow, signals at chosen moments, a new input file that its
// creator may not read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using pcoa_e2e::make_temp_dir;
using pcoa_e2e::ProgramRun;
using pcoa_e2e::read_file;
using pcoa_e2e::write_file;

struct Finished {
  int status = -1;  // -1: ended by a signal
  std::string err;
};

// A fresh folder for one run, removed with the files beside it once the
// test has passed (a failed test leaves them to look at).
class Folder {
 public:
  Folder() : path_(make_temp_dir()) {}
  ~Folder() {
    if (testing::Test::HasFailure()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    for (const char* side : {".answers", ".stdout", ".stderr"}) {
      std::filesystem::remove(path_ + side, ec);
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One run in dir with the given answers; before the program starts, the
// child applies set_up (a resource limit, other rights).
template <typename SetUp>
Finished run_with(const std::string& dir, const std::string& answers,
                  const std::string& stdout_path, SetUp set_up) {
  write_file(dir + ".answers", answers);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((dir + ".answers").c_str(), O_RDONLY);
    int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((dir + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!set_up()) _exit(122);
    alarm(120);
    execl(PCOA_BINARY, "pcoa", static_cast<char*>(nullptr));
    _exit(121);
  }
  int w = 0;
  waitpid(pid, &w, 0);
  Finished f;
  f.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  f.err = read_file(dir + ".stderr");
  return f;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The distances between the points 1, 2, ..., n of a line.
std::string line_distances(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) text += std::to_string(std::abs(i - j)) + (j < n ? " " : "\n");
  }
  return text;
}

// The coordinates file cannot grow past 310 bytes.  Thirty points 1 to 30 on
// a line have one axis, the points themselves centred: i - 15.5, up to the
// sign of the axis.  Each line of the file is a blank, a field of 10 and the
// line end, 12 bytes; the write stops inside line 26, and the file is cut
// back to its 25 whole lines.  The failed write is reported when the file
// is closed, right after the rows, which are fixed-format statements: the
// report has no "last format" line.
TEST(Faults, CoordinatesFileThatCannotGrowKeepsItsWholeLines) {
  Folder folder;
  const std::string& dir = folder.path();
  write_file(dir + "/d.txt", line_distances(30));
  Finished f = run_with(dir, "0\n1\nd.txt\n30\n0\n3\n1\nco.txt\n", "/dev/null", [] {
    rlimit lim{310, 310};
    return setrlimit(RLIMIT_FSIZE, &lim) == 0;
  });
  EXPECT_EQ(f.status, 3);
  EXPECT_EQ(f.err,
            "write: File too large\n"
            "apparent state: unit 9 named co.txt\n"
            "lately writing sequential formatted external IO\n");
  std::string coords = read_file(dir + "/co.txt");
  std::vector<std::string> lines = lines_of(coords);
  ASSERT_EQ(coords.size(), 300u) << coords;
  ASSERT_EQ(lines.size(), 25u);
  double sign = lines[0].find('-') != std::string::npos ? 1.0 : -1.0;
  for (int i = 1; i <= 25; ++i) {
    char want[16];
    std::snprintf(want, sizeof want, " %10.5f", sign * (i - 15.5));
    EXPECT_EQ(lines[i - 1], want) << "line " << i;
  }
}

// A matrix of n objects with distances spread over 0.5 to 1 by a hash of
// the pair: far from Euclidean, so that the Cailliez correction runs a
// second pass.
std::string hashed_distances(int n) {
  std::string text;
  char v[16];
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int a = std::min(i, j);
      int b = std::max(i, j);
      int h = (a * 7919 + b * 104729 + a * b * 31) % 1000;
      std::snprintf(v, sizeof v, "%.4f", i == j ? 0.0 : 0.5 + h / 2000.0);
      text += v;
      text += j < n ? ' ' : '\n';
    }
  }
  return text;
}

// An interrupt while the passes are computing: status 1, "Interrupt", and
// the results file holds exactly the beginning of the listing that the run
// writes when left alone, up to a line end.
TEST(Faults, InterruptWhileComputingKeepsTheListingUpToItsLastWholeLine) {
  const std::string matrix = hashed_distances(400);
  const std::string answers = "1\nout.txt\n-1\nd.txt\n400\n0\n2\n";

  Folder whole_folder;
  const std::string& whole_dir = whole_folder.path();
  write_file(whole_dir + "/d.txt", matrix);
  Finished whole = run_with(whole_dir, answers + "0\n", whole_dir + ".stdout", [] { return true; });
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::string listing = read_file(whole_dir + "/out.txt");
  ASSERT_NE(listing.find("PcoA on corrected distance matrix"), std::string::npos);

  Folder folder;
  const std::string& dir = folder.path();
  write_file(dir + "/d.txt", matrix);
  ProgramRun run(dir);
  run.answer(answers);
  ASSERT_TRUE(run.wait_for("to positive eigenvalues only"));
  // Once the listing has begun to reach the file.
  struct stat st {};
  for (int k = 0; k < 12000 && (stat((dir + "/out.txt").c_str(), &st) != 0 || st.st_size == 0);
       ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.signal(SIGINT);
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.errors(), "Interrupt\n");
  EXPECT_EQ(run.console().find("End of program."), std::string::npos)
      << "the signal came after the computation";
  std::string partial = read_file(dir + "/out.txt");
  ASSERT_FALSE(partial.empty());
  ASSERT_LT(partial.size(), listing.size());
  EXPECT_EQ(partial.back(), '\n');
  EXPECT_EQ(partial, listing.substr(0, partial.size()));
}

// A request to terminate while the program waits for the save answer: the
// listing of the pass is in the results file, whole.
TEST(Faults, TerminateWhileWaitingKeepsTheListing) {
  Folder folder;
  const std::string& dir = folder.path();
  write_file(dir + "/d.txt", "0 3\n3 0\n");
  ProgramRun run(dir);
  run.answer("1\nout.txt\n1\nd.txt\n2\n0\n3\n");
  ASSERT_TRUE(run.wait_for("(1) Yes"));
  run.signal(SIGTERM);
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.errors(), "Killed\n");
  // Two objects 3 apart: eigenvalues 4.5 and 0.
  EXPECT_EQ(read_file(dir + "/out.txt"),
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
}

// A missing input file is created write-only when nothing else is possible;
// the read then reopens it for reading.  A creator who may not read the new
// file (here by a mask that takes the read right away) gets the failure at
// read start.  Root may always read, so the child gives up root first.
TEST(Faults, NewInputFileThatCannotBeReadBack) {
  Folder folder;
  const std::string& dir = folder.path();
  if (geteuid() == 0) chmod(dir.c_str(), 0777);
  Finished f = run_with(dir, "0\n1\nnew.txt\n2\n", dir + ".stdout", [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    umask(0444);
    return true;
  });
  if (f.status == 122) GTEST_SKIP() << "cannot run without the right to read";
  EXPECT_EQ(f.status, 3);
  EXPECT_EQ(f.err,
            "read start: can't read file\n"
            "apparent state: unit 2 named new.txt\n"
            "last format: list io\n"
            "lately reading sequential formatted external IO\n");
  struct stat st {};
  ASSERT_EQ(stat((dir + "/new.txt").c_str(), &st), 0) << "the empty file stays";
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
