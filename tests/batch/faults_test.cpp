// pcoa-batch under faults of the place it writes to and of the process it
// runs in: folders refused before the analysis in words that name what the
// user gave, leftovers of dead runs, names that are not UTF-8, closed
// descriptors, limits of files, descriptors, processes and memory, a
// terminal's progress line.  Every fault ends with its status and one
// message, never an abort, and leaves no folder and no hidden folder.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>

#include <sys/resource.h>
#include <nlohmann/json.hpp>

#include "support.hpp"

namespace {

using namespace batch_test;
using pcoa_test::Limit;
using pcoa_test::Options;
using pcoa_test::Stream;

const std::string SPECIES = DATA + "/r-raw.csv";
const std::string MATRIX = DATA + "/r-write-csv.csv";

// Runs as a user without root's rights where the test is root, so that a
// folder's rights bind; false where that cannot be.
bool without_root() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

// Opens the test's folder to that user, and lets it pass through the
// folders above it up to the temporary folder.
void open_to_all(const TempDir& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir.path(), fs::perms::all, ec);
  const fs::path top = fs::weakly_canonical(fs::temp_directory_path(), ec);
  const fs::path here = fs::weakly_canonical(dir.path(), ec);
  if (!here.string().starts_with(top.string())) return;
  for (fs::path p = here.parent_path(); p.string().size() >= top.string().size();
       p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
    if (p == top) break;
  }
}

// A run that the system's loader could not start (too few descriptors for
// its libraries): status 127, before the program.
bool not_started(const Result& r) {
  return r.status == pcoa_test::SET_UP_FAILED || r.status == pcoa_test::NOT_STARTED ||
         (r.status == 127 &&
          r.err.find("error while loading shared libraries") != std::string::npos);
}

// A matrix of n objects with whole distances from 1 to 13, symmetric by
// their making: an analysis of a second or so at 500 objects.
std::string whole_distances(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      text += std::to_string(i == j ? 0 : 1 + (i * 7 + j * 7 + i * j) % 13);
      text += j < n - 1 ? ' ' : '\n';
    }
  }
  return text;
}

// A process that has ended, whose id is free for now.
pid_t dead_process() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Leftovers, OfRunsThatNoLongerExistGoOthersStay) {
  TempDir dir;
  const std::string dead = std::to_string(dead_process());
  const std::string live = std::to_string(getpid());
  struct Entry {
    std::string name;
    const char* kind;  // "results", "foreign", "file", "locked"
    bool goes;
  };
  const std::vector<Entry> entries = {
      {".out.partial-" + dead, "results", true},        {".other.partial-" + dead, "results", true},
      {".out.partial-" + live, "results", false},        // a live process's
      {".kept.partial-" + dead, "foreign", false},       // holds a file of someone else's
      {".pic.svg.partial-" + dead, "file", false},       // a file, not a folder
      {".held.partial-" + dead, "locked", false},        // its lock is held
      {".out.partial-" + dead + "x", "results", false},  // no id at its end
      {"out.partial-" + dead, "results", false},         // not hidden
  };
  int lock = -1;
  for (const Entry& e : entries) {
    const std::string path = dir / e.name;
    if (std::string(e.kind) == "file") {
      spill(path, "<svg/>\n");
      continue;
    }
    std::filesystem::create_directory(path);
    spill(path + "/coordinates.tsv", "id\tPC1\na\t1\n");
    spill(path + "/summary.json", "{}\n");
    if (std::string(e.kind) == "foreign") spill(path + "/notes.txt", "mine\n");
    if (std::string(e.kind) == "locked") {
      lock = open(path.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(flock(lock, LOCK_EX), 0);
    }
  }
  const Result r = batch({SPECIES, "--raw", "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Entry& e : entries) EXPECT_EQ(exists(dir / e.name), !e.goes) << e.name;
  EXPECT_TRUE(exists(dir / "out/summary.json"));
  close(lock);
}

// A run killed outright (SIGKILL, the system's out-of-memory killer) leaves
// its hidden folder; the next run into the same folder removes it.
TEST(Leftovers, OfAKilledRunGoWithTheNextRun) {
  TempDir dir;
  spill(dir / "d.txt", whole_distances(500));
  Options o;
  o.err = Stream::null();
  pcoa_test::Process p({BATCH, dir / "d.txt", "-o", dir / "out", "--correction", "cailliez"}, o);
  const std::string hidden = ".out.partial-" + std::to_string(p.pid());
  for (int k = 0; k < 2000 && !exists(dir / hidden); ++k) usleep(1000);
  ASSERT_TRUE(exists(dir / hidden));
  p.signal(SIGKILL);
  EXPECT_EQ(p.wait().signal, SIGKILL);
  ASSERT_TRUE(exists(dir / hidden));
  const Result r = batch({SPECIES, "--raw", "-o", dir / "species", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"d.txt", "species"}));
}

// Every step works in the folder -o named when the run began: a link on
// the way switched to another folder meanwhile sends nothing there.
TEST(OutputChecks, ALinkSwitchedDuringTheRunSendsNothingElsewhere) {
  TempDir dir;
  spill(dir / "d.txt", whole_distances(500));
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  std::filesystem::create_directory_symlink("a", dir / "link");
  Options o;
  o.err = Stream::pipe();
  pcoa_test::Process p(
      {BATCH, dir / "d.txt", "-o", dir / "link/out", "--correction", "cailliez", "--quiet"}, o);
  const std::string hidden = dir / "a/.out.partial-" + std::to_string(p.pid());
  for (int k = 0; k < 5000 && !exists(hidden); ++k) usleep(1000);
  ASSERT_TRUE(exists(hidden));
  std::filesystem::remove(dir / "link");
  std::filesystem::create_directory_symlink("b", dir / "link");
  const std::string err = p.drain_err();
  ASSERT_EQ(p.wait().status, 0) << err;
  EXPECT_TRUE(exists(dir / "a/out/summary.json"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "b"));
}

// A file name is any bytes; summary.json is UTF-8 text.  The name is shown
// with U+FFFD in place of the bytes that are not UTF-8, and given exactly
// in file_bytes, percent-encoded.
TEST(Summary, FileNamesThatAreNotUtf8) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string shown;
    std::string bytes;  // "": no file_bytes
  };
  const std::vector<Case> cases = {
      {"bad\xff.csv", "bad\xEF\xBF\xBD.csv", "bad%FF.csv"},
      {"50%\xc3(x y).csv", "50%\xEF\xBF\xBD(x y).csv", "50%25%C3(x%20y).csv"},
      {"caf\xc3\xa9 50%.csv", "caf\xc3\xa9 50%.csv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::filesystem::copy_file(SPECIES, dir / c.name);
    const Result r =
        batch({dir / c.name, "--raw", "-o", dir / "out", "--project", dir / c.name, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = nlohmann::json::parse(slurp(dir / "out/summary.json"));
    for (const auto& record : {s["input"], s["descriptors"]}) {
      EXPECT_EQ(record["file"], dir / c.shown);
      if (c.bytes.empty()) {
        EXPECT_FALSE(record.contains("file_bytes"));
      } else {
        EXPECT_EQ(record["file_bytes"], dir.path() + "/" + c.bytes);
      }
    }
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove(dir / c.name);
  }
}

// What every fault leaves: its status, and one line that names it.
void expect_one_message(const Result& r, int status, const std::string& start) {
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_EQ(r.err.rfind("pcoa-batch: " + start, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Closed standard descriptors: where one is wanted, refused before any
// work; where not, the run is whole (the listing, which once went to the
// place of a closed error stream, among it).
TEST(Descriptors, ClosedOnesAreRefusedOrHarmless) {
  TempDir dir;
  ASSERT_EQ(batch({SPECIES, "--raw", "-o", dir / "whole", "--quiet"}).status, 0);
  Options closed_in;
  closed_in.in = Stream::closed();
  closed_in.err = Stream::pipe();
  expect_one_message(pcoa_test::run({BATCH, "-", "--raw", "--stdout"}, closed_in), 3,
                     "standard input is closed");
  Options closed_out;
  closed_out.out = Stream::closed();
  closed_out.err = Stream::pipe();
  expect_one_message(
      pcoa_test::run({BATCH, SPECIES, "--raw", "--stdout", "-o", dir / "no"}, closed_out), 3,
      "standard output is closed");
  EXPECT_FALSE(exists(dir / "no"));
  Options closed_err;
  closed_err.err = Stream::closed();
  closed_err.out = Stream::closed();
  EXPECT_EQ(pcoa_test::run({BATCH, SPECIES, "--raw", "-o", dir / "out"}, closed_err).status, 0);
  for (std::string_view file : {"listing.txt", "coordinates.tsv", "summary.json"}) {
    EXPECT_EQ(slurp(dir / "out/" + std::string(file)), slurp(dir / "whole/" + std::string(file)))
        << file;
  }
  EXPECT_EQ(
      pcoa_test::run({BATCH, dir / "missing.csv", "--raw", "-o", dir / "x"}, closed_err).status, 3);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"out", "whole"}));
}

// Standard output on a device that takes nothing, and on a file that may
// not grow, opened for appending: the lines that were there stay, the new
// ones end at a whole line, and no folder is made beside a failed output.
TEST(Descriptors, StandardOutputThatCannotTakeTheResults) {
  TempDir dir;
  Options full;
  full.out = Stream::file("/dev/full");
  full.err = Stream::pipe();
  Result r =
      pcoa_test::run({BATCH, SPECIES, "--raw", "--stdout", "-o", dir / "out", "--quiet"}, full);
  expect_one_message(r, 3, "standard output: write failed: No space left on device");
  EXPECT_NE(r.err.find("; " + (dir / "out") + " was not made"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.names().empty());

  const std::string whole = batch({SPECIES, "--raw", "--stdout", "--quiet"}).out;
  ASSERT_GT(whole.size(), 1000u);
  const std::string before = "lines of an earlier run\nthat must stay\n";
  spill(dir / "log.tsv", before);
  const int appended = open((dir / "log.tsv").c_str(), O_WRONLY | O_APPEND);
  Options limited;
  limited.out = Stream::descriptor(appended);
  limited.err = Stream::pipe();
  limited.limits = {{RLIMIT_FSIZE, static_cast<long long>(before.size()) + 700}};
  r = pcoa_test::run({BATCH, SPECIES, "--raw", "--stdout", "--quiet"}, limited);
  close(appended);
  expect_one_message(r, 3, "standard output: write failed: File too large");
  const std::string after = slurp(dir / "log.tsv");
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.back(), '\n');
  EXPECT_EQ(whole.compare(0, after.size() - before.size(), after.substr(before.size())), 0);
}

// Limits of the process: few descriptors, little address space, no further
// thread.  Each run ends whole or with status 3 and one message, and
// leaves nothing behind when it fails.
TEST(Limits, EveryRunEndsWholeOrWithOneMessage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' own run-time needs descriptors, address space and a process "
                  "of its own: under these limits it is what fails";
#endif
  TempDir dir;
  // 400 objects: a workspace of 7.3 MiB, result files of some 3 MB.
  spill(dir / "d.txt", whole_distances(400));
  const std::vector<std::string> args = {BATCH,     dir / "d.txt",  "-o",      dir / "out",
                                         "--quiet", "--correction", "cailliez"};
  ASSERT_EQ(
      batch({dir / "d.txt", "-o", dir / "whole", "--quiet", "--correction", "cailliez"}).status, 0);
  const std::string whole = slurp(dir / "whole/coordinates.tsv");
  struct Case {
    const char* name;
    Limit limit;
    const char* threads;
    bool as_user = false;
  };
  const std::vector<Case> cases = {
      {"4 descriptors", {RLIMIT_NOFILE, 4}, "8"},
      {"5 descriptors", {RLIMIT_NOFILE, 5}, "8"},
      {"6 descriptors", {RLIMIT_NOFILE, 6}, "8"},
      {"8 descriptors", {RLIMIT_NOFILE, 8}, "8"},
      {"10 MB of addresses", {RLIMIT_AS, 10 << 20}, "1"},
      {"16 MB of addresses", {RLIMIT_AS, 16 << 20}, "1"},
      {"24 MB of addresses", {RLIMIT_AS, 24 << 20}, "1"},
      {"no further process", {RLIMIT_NPROC, 1}, "8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.err = Stream::pipe();
    o.limits = {c.limit};
    if (c.as_user) {
      open_to_all(dir);
      o.set_up = without_root;
    }
    std::vector<std::string> argv = args;
    argv.insert(argv.end(), {"--threads", c.threads});
    const Result r = pcoa_test::run(argv, o);
    if (not_started(r)) continue;
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.status << ": " << r.err;
    if (r.status == 0) {
      EXPECT_EQ(slurp(dir / "out/coordinates.tsv"), whole);
      std::filesystem::remove_all(dir / "out");
    } else {
      EXPECT_EQ(r.err.rfind("pcoa-batch: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"d.txt", "whole"}));
  }
}

// On a terminal a progress line stands on the error stream while the run
// works; a failure's message starts a line of its own, not the end of it.
TEST(Terminal, AFailureStartsALineOfItsOwn) {
  TempDir dir;
  spill(dir / "asym.txt", "0 1\n2 0\n");
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no terminal";
  Options o;
  o.err = Stream::descriptor(slave);
  const Result r = pcoa_test::run({BATCH, dir / "asym.txt", "--stdout"}, o);
  close(slave);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  EXPECT_EQ(r.status, 3);
  const std::size_t message = shown.find("pcoa-batch: " + (dir / "asym.txt") + ":");
  ASSERT_NE(message, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(0, shown.find("...")), "\rpcoa-batch: reading");
  EXPECT_EQ(shown.substr(message - 4, 4), "\r\033[K") << shown;
}

}  // namespace
