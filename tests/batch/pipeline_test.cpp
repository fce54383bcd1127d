// pcoa-batch and pcoa-plot in scripts and pipelines: --replace puts new
// results in the place of old ones in one step, under signals at random
// moments and a full disk; a reader that leaves early ends the run quietly;
// a closed standard output; one table of exit statuses for every program.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "support.hpp"

namespace {

using namespace batch_test;

const std::string PLOT = PCOA_PLOT_BINARY;
const std::string SPECIES = DATA + "/r-raw.csv";

// Every file of a folder, by name.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out[e.path().filename().string()] = slurp(e.path().string());
  }
  return out;
}

// Starts argv with standard output on out (-1: closed) and the error stream
// into err_path.
std::unique_ptr<pcoa_test::Process> start(const std::vector<std::string>& argv, int out,
                                          const std::string& err_path) {
  pcoa_test::Options o;
  o.out = out >= 0 ? pcoa_test::Stream::descriptor(out) : pcoa_test::Stream::closed();
  o.err = pcoa_test::Stream::file(err_path);
  return std::make_unique<pcoa_test::Process>(argv, o);
}

// The exit status, or 128 + the signal that ended the process.
int finish(const std::unique_ptr<pcoa_test::Process>& p) { return p->wait().status; }

// A distance matrix of n objects, city-block distances between random
// points (negative eigenvalues, so the Cailliez correction has work).
std::string city_block(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = u(random);
    y[static_cast<std::size_t>(i)] = u(random);
  }
  std::string text;
  char cell[40];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
      std::snprintf(cell, sizeof cell, "%s%.6f", j > 0 ? " " : "",
                    std::fabs(x[a] - x[b]) + std::fabs(y[a] - y[b]));
      text += cell;
    }
    text += '\n';
  }
  return text;
}

using Clock = std::chrono::steady_clock;

// Runs argv to its end and says how long it took, in microseconds.
long long timed(const std::vector<std::string>& argv, const std::string& err_path) {
  const auto t0 = Clock::now();
  int status = finish(start(argv, -1, err_path));
  EXPECT_EQ(status, 0) << slurp(err_path);
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
}

// Puts the old results back at out, as a file or a folder.
void restore(const std::string& out, const std::map<std::string, std::string>& old, bool folder) {
  std::filesystem::remove_all(out);
  if (!folder) {
    spill(out, old.at(""));
    return;
  }
  std::filesystem::create_directory(out);
  for (const auto& [name, text] : old) spill(out + "/" + name, text);
}

std::map<std::string, std::string> read_back(const std::string& out, bool folder) {
  if (folder) return contents(out);
  return {{"", slurp(out)}};
}

// Runs argv (which replaces out) again and again, each time with a signal
// at a random moment of the run, and checks what is left: status 0 and the
// whole new results, or status 1 (or the signal's own, at the very start)
// and the whole old ones, and in the folder nothing but the input and out.
void interrupt_at_random(const TempDir& dir, const std::vector<std::string>& argv,
                         const std::string& out, const std::map<std::string, std::string>& old,
                         const std::map<std::string, std::string>& fresh, bool folder) {
  const std::vector<std::string> before = dir.names();
  const std::string err = dir.path() + ".stderr";
  restore(out, old, folder);
  const long long whole = timed(argv, err);
  ASSERT_EQ(read_back(out, folder), fresh);
  std::mt19937 random(2027);
  // Half the moments anywhere in the run, half near its end, where the
  // files are written and put in place.
  std::uniform_real_distribution<double> anywhere(0.0, 1.1), late(0.85, 1.05);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};
  int ended_old = 0, ended_new = 0;
  for (int round = 0; round < 36; ++round) {
    restore(out, old, folder);
    const double at = round % 2 == 0 ? anywhere(random) : late(random);
    const int sig = signals[round % 6];
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(sig) + " at " +
                 std::to_string(at) + " of the run");
    auto pid = start(argv, -1, err);
    std::this_thread::sleep_for(
        std::chrono::microseconds(static_cast<long long>(at * static_cast<double>(whole))));
    pid->signal(sig);
    const int status = finish(pid);
    // A signal before the program has set up its handlers ends it at once,
    // before it has made anything.
    ASSERT_TRUE(status == 0 || status == 1 || status == 128 + sig) << status << ": " << slurp(err);
    EXPECT_EQ(read_back(out, folder), status == 0 ? fresh : old);
    EXPECT_EQ(dir.names(), before);
    (status == 0 ? ended_new : ended_old) += 1;
  }
  // The moments reach both sides of the rename.
  EXPECT_GT(ended_old, 0);
  EXPECT_GT(ended_new, 0);
}

TEST(Replace, BatchFolderUnderSignalsAtRandomMoments) {
  TempDir dir;
  spill(dir / "d.txt", city_block(300, 7));
  const std::string out = dir / "out";
  // The old results: another analysis of the same data.
  ASSERT_EQ(batch({dir / "d.txt", "-o", out, "--quiet"}).status, 0);
  const auto old = contents(out);
  std::filesystem::remove_all(out);
  const std::vector<std::string> argv = {BATCH,     dir / "d.txt", "-o",           out,
                                         "--quiet", "--replace",   "--correction", "cailliez"};
  ASSERT_EQ(batch({dir / "d.txt", "-o", out, "--quiet", "--correction", "cailliez"}).status, 0);
  const auto fresh = contents(out);
  ASSERT_NE(old.at("coordinates.tsv"), fresh.at("coordinates.tsv"));
  interrupt_at_random(dir, argv, out, old, fresh, true);
}

TEST(Replace, PlotFileUnderSignalsAtRandomMoments) {
  TempDir dir;
  spill(dir / "d.txt", city_block(400, 11));
  ASSERT_EQ(batch({dir / "d.txt", "-o", dir / "r", "--quiet"}).status, 0);
  const std::string out = dir / "pic.svg";
  const std::map<std::string, std::string> old = {{"", "<svg>an older picture</svg>\n"}};
  ASSERT_EQ(run({PLOT, dir / "r/coordinates.tsv", "-o", out}).status, 0);
  const std::map<std::string, std::string> fresh = {{"", slurp(out)}};
  interrupt_at_random(dir, {PLOT, dir / "r/coordinates.tsv", "-o", out, "--replace"}, out, old,
                      fresh, false);
}

// A file-size limit stands in for a full disk: it fails the writes of the
// second and the fourth file of the folder, and of the picture.
TEST(Replace, AFullDiskKeepsTheOldResults) {
  TempDir dir;
  const std::string out = dir / "out";
  const std::map<std::string, std::string> old = {{"coordinates.tsv", "id\tPC1\nold\t1\n"},
                                                  {"listing.txt", "the old listing\n"}};
  for (long limit : {1000L, 2000L}) {
    restore(out, old, true);
    RunOptions o;
    o.file_size_limit = limit;
    Result r = batch({SPECIES, "--raw", "--transform", "sqrt", "--correction", "cailliez", "-o",
                      out, "--replace", "--quiet"},
                     o);
    EXPECT_EQ(r.status, 3) << limit;
    EXPECT_NE(r.err.find("write failed: File too large; the old results are kept as they were"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(contents(out), old);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
  }
  ASSERT_EQ(batch({SPECIES, "--raw", "-o", dir / "r", "--quiet"}).status, 0);
  const std::string pic = dir / "pic.svg";
  spill(pic, "old picture\n");
  RunOptions o;
  o.file_size_limit = 4000;
  Result p = run({PLOT, dir / "r/coordinates.tsv", "-o", pic, "--replace"}, o);
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.err, "pcoa-plot: cannot write " + pic + ": File too large\n");
  EXPECT_EQ(slurp(pic), "old picture\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"out", "pic.svg", "r"}));
}

// --replace replaces only what each program writes: a folder of results, a
// file; anything else is refused before the analysis and left as it was.
TEST(Replace, OnlyWhatTheProgramWrites) {
  TempDir dir;
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  spill(out + "/coordinates.tsv", "id\tPC1\nold\t1\n");
  spill(out + "/notes.txt", "mine\n");
  Result r = batch({SPECIES, "--raw", "-o", out, "--replace"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "pcoa-batch: " + out +
                       ": holds notes.txt, which pcoa-batch did not write; --replace replaces "
                       "only a folder of results, so move it away or choose a new name\n");
  EXPECT_EQ(slurp(out + "/notes.txt"), "mine\n");
  spill(dir / "file", "mine\n");
  r = batch({SPECIES, "--raw", "-o", dir / "file", "--replace"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir / "file"), "mine\n");
  // A picture's name that holds a folder.
  r = run({PLOT, SPECIES, "-o", out, "--replace"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "pcoa-plot: " + out +
                " is not a file: --replace puts a new picture only in the place of a file\n");
  EXPECT_EQ(slurp(out + "/notes.txt"), "mine\n");
  // --replace without its -o.
  EXPECT_EQ(batch({SPECIES, "--raw", "--stdout", "--replace"}).status, 3);
  EXPECT_EQ(run({PLOT, SPECIES, "--replace"}).status, 3);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"file", "out"}));
}

TEST(Replace, ANewNameIsMadeAndAnOldFolderReplaced) {
  TempDir dir;
  const std::string out = dir / "out";
  ASSERT_EQ(batch({SPECIES, "--raw", "-o", out, "--replace", "--quiet"}).status, 0);
  const auto first = contents(out);
  EXPECT_EQ(first.size(), 6u);
  Result again =
      batch({SPECIES, "--raw", "-o", out + "/", "--replace", "--quiet", "--correction", "lingoes"});
  ASSERT_EQ(again.status, 0) << again.err;
  const auto second = contents(out);
  EXPECT_EQ(second.size(), 6u);
  EXPECT_NE(second.at("summary.json"), first.at("summary.json"));
  EXPECT_NE(second.at("summary.json").find("\"correction\": \"lingoes\""), std::string::npos);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
}

// Standard output whose reader has gone: the run ends as a filter's does,
// by SIGPIPE, with nothing on the error stream; files already complete are
// kept.
TEST(ClosedPipe, EndsQuietlyAndKeepsTheFilesMade) {
  TempDir dir;
  const std::string err = dir.path() + ".stderr";
  ASSERT_EQ(batch({SPECIES, "--raw", "-o", dir / "r", "--quiet"}).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  };
  const std::vector<Case> cases = {
      {"batch", {BATCH, SPECIES, "--raw", "--stdout", "--quiet"}},
      {"batch with a folder", {BATCH, SPECIES, "--raw", "--stdout", "-o", dir / "kept", "--quiet"}},
      {"plot", {PLOT, dir / "r/coordinates.tsv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // no reader, before the program starts
    auto pid = start(c.argv, fds[1], err);
    close(fds[1]);
    EXPECT_EQ(finish(pid), 128 + SIGPIPE);
    EXPECT_EQ(slurp(err), "");
  }
  EXPECT_EQ(contents(dir / "kept"), contents(dir / "r"));
  // The same in a shell pipeline, where the reader may leave at any time.
  for (const std::string& command : {BATCH + " " + SPECIES + " --raw --stdout --quiet",
                                     PLOT + " " + (dir / "r/coordinates.tsv")}) {
    Result r = run({"/bin/bash", "-c", command + " | head -1; echo \"${PIPESTATUS[0]}\" >&2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err == "0\n" || r.err == "141\n") << r.err;
    EXPECT_TRUE(r.out == "id\tPC1\tPC2\tPC3\tPC4\tPC5\tPC6\n" ||
                r.out == "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
        << r.out;
  }
}

// A closed standard output: refused with status 3 where it is wanted,
// before any work; without --stdout no file of the run takes its place.
TEST(ClosedStdout, RefusedWhereWantedHarmlessElsewhere) {
  TempDir dir;
  const std::string err = dir.path() + ".stderr";
  EXPECT_EQ(finish(start({BATCH, SPECIES, "--raw", "--stdout", "-o", dir / "out"}, -1, err)), 3);
  EXPECT_EQ(slurp(err),
            "pcoa-batch: standard output is closed; send it to a file or a pipe, or use -o DIR\n");
  EXPECT_TRUE(dir.names().empty());
  EXPECT_EQ(finish(start({BATCH, SPECIES, "--raw", "-o", dir / "out"}, -1, err)), 0);
  EXPECT_EQ(contents(dir / "out").size(), 6u);
  EXPECT_NE(slurp(err).find("negative eigenvalues were left uncorrected"), std::string::npos);
  ASSERT_GT(slurp(dir / "out/listing.txt").size(), 100u);
}

// Each kind of ending, for every program: the same status means the same
// thing.  (The interrupts, status 1, are above.)
TEST(Statuses, OneTableForEveryProgram) {
  TempDir dir;
  spill(dir / "asym.txt", "0 1\n2 0\n");
  spill(dir / "overflow.txt", "0 1e200\n1e200 0\n");
  spill(dir / "zero.txt", "    0.00000   0.00000\n    0.00000   0.00000\n");
  ASSERT_EQ(batch({SPECIES, "--raw", "-o", dir / "r", "--quiet"}).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    int status;
  };
  const std::vector<Case> cases = {
      {"batch done", {BATCH, SPECIES, "--raw", "--stdout", "--quiet"}, 0},
      {"batch help", {BATCH, "--help"}, 0},
      {"batch analysis stopped", {BATCH, dir / "overflow.txt", "--stdout"}, 2},
      {"batch bad input", {BATCH, dir / "asym.txt", "--stdout"}, 3},
      {"batch bad option", {BATCH, SPECIES, "--raw", "--stdout", "--correction", "x"}, 3},
      {"batch unknown option", {BATCH, SPECIES, "--stdout", "--rwa"}, 3},
      {"batch failed write", {BATCH, SPECIES, "--raw", "-o", dir / "r"}, 3},
      {"plot done", {PLOT, dir / "r/coordinates.tsv", "-o", dir / "p.svg"}, 0},
      {"plot help", {PLOT, "--help"}, 0},
      {"plot nothing to draw", {PLOT, dir / "zero.txt", "-o", dir / "z.svg"}, 2},
      {"plot bad input", {PLOT, dir / "asym.txt", "-o", dir / "a.svg"}, 3},
      {"plot bad option", {PLOT, dir / "r/coordinates.tsv", "--axes", "1"}, 3},
      {"plot failed write", {PLOT, dir / "r/coordinates.tsv", "-o", dir / "p.svg"}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.argv).status, c.status) << c.name;
  }
}

}  // namespace

namespace {

using namespace batch_test;

// Every program's --help: its options with their defaults, how it finds
// what it reads, an example, the manual in the source tree and the
// statuses.  Status 0, on standard output.
TEST(Help, EveryProgramSaysDefaultsExampleManualAndStatuses) {
  struct Case {
    std::string program;
    std::vector<std::string> wanted;
  };
  const std::vector<Case> cases = {
      {BATCH,
       {"--correction NAME", "none (default), lingoes, cailliez", "bray (default)",
        "--transform NAME", "auto (default)", "(default: one per core)", "--replace",
        "How the format is found", "How the labels are found", "pcoa-batch dune.csv --raw",
        "man ./man/pcoa-batch.1"}},
      {PCOA_PLOT_BINARY,
       {"(default 1,2)", "(default: standard output)", "--replace", "begins with \"id\"",
        "pcoa-plot dune-pcoa/coordinates.tsv -o dune.svg", "man ./man/pcoa-plot.1"}},
      {CONSOLE,
       {"Usage: pcoa\n", "takes no arguments", "pcoa < answers.txt", "pcoa-batch",
        "man ./man/pcoa.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Result r = run({c.program, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& w : c.wanted) EXPECT_NE(r.out.find(w), std::string::npos) << w;
    EXPECT_NE(r.out.find("Exit status: 0 done; 1 interrupted"), std::string::npos);
    EXPECT_NE(r.out.find("3 bad input, bad options or a failed write"), std::string::npos);
  }
  Result version = run({CONSOLE, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pcoa 1.0.0\n");
  // The console's dialogue starts only without those two.
  Result dialogue = run({CONSOLE});
  EXPECT_EQ(dialogue.status, 3);
  EXPECT_NE(dialogue.out.find("Principal coordinate analysis"), std::string::npos);
}

// A misspelt option or value names the one that was likely meant; one that
// is near nothing, or near two names alike, names none.
TEST(Help, CloseMisspellingsGetASuggestion) {
  struct Case {
    std::vector<std::string> argv;
    std::string err;
  };
  const std::string see = "; see pcoa-batch --help\n";
  const std::string in = DATA + "/r-raw.csv";
  const std::vector<Case> cases = {
      {{BATCH, in, "--corection", "cailliez", "--stdout"},
       "pcoa-batch: unknown option --corection (did you mean --correction?)" + see},
      {{BATCH, in, "--stdotu"},
       "pcoa-batch: unknown option --stdotu (did you mean --stdout?)" + see},
      {{BATCH, in, "--stdout", "--correction=caillez"},
       "pcoa-batch: --correction: \"caillez\" is not a correction; give none, lingoes or cailliez "
       "(did you mean cailliez?)" +
           see},
      {{BATCH, in, "--raw", "--stdout", "--transform", "sqr"},
       "pcoa-batch: --transform: \"sqr\" is not a transformation; give none, sqrt, root4, ln, ln1, "
       "log10 or log10-1 (did you mean sqrt?)" +
           see},
      {{BATCH, in, "--stdout", "--wobble"}, "pcoa-batch: unknown option --wobble" + see},
      {{BATCH, in, "--stdout", "--threads", "2.5"},
       "pcoa-batch: --threads: takes a whole number from 1 to 1024, not \"2.5\"" + see},
      {{PCOA_PLOT_BINARY, in, "--ellipse"},
       "pcoa-plot: unknown option \"--ellipse\" (did you mean --ellipses?)\n"},
      {{PCOA_PLOT_BINARY, in, "--outptu=x.svg"},
       "pcoa-plot: unknown option \"--outptu=x.svg\" (did you mean --output?)\n"},
      {{PCOA_PLOT_BINARY, in, "-x"}, "pcoa-plot: unknown option \"-x\"\n"},
  };
  for (const Case& c : cases) {
    Result r = run(c.argv);
    EXPECT_EQ(r.status, 3) << c.argv[2];
    EXPECT_EQ(r.err.substr(0, r.err.find("usage:")), c.err);
  }
}

}  // namespace
