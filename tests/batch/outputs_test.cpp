// The guarantees of the outputs: never over an existing folder; a full disk
// (a file-size limit) and an interrupt each end the run with its status and
// leave no folder that looks complete, no temporary folder and no partial
// line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support.hpp"

namespace {

using namespace batch_test;

// This table holds raw data, so each run on it appends RAW, which names the transformation and the
// correction together with --raw.
const std::string SPECIES = DATA + "/r-raw.csv";
const std::vector<std::string> RAW = {"--raw", "--transform", "sqrt", "--correction", "cailliez"};

// The first list comes in by value, so a braced list at the call becomes the copy that is extended
// and returned. The arguments of one run come first and the shared options after them.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Folder, HoldsItsFilesAndNothingElse) {
  TempDir dir;
  Result r = batch(with({SPECIES, "-o", dir / "out", "--quiet"}, RAW));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir / "out")) {
    files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"coordinates.tsv", "eigenvalues.tsv", "listing.txt",
                                             "ordination.txt", "summary.json", "variables.tsv"}));
}

TEST(Threads, EveryNumberGivesTheSameFiles) {
  // A table of 61 objects (not a multiple of the strips and blocks the work
  // is divided by) under the Cailliez correction.
  TempDir dir;
  std::string table;
  for (int i = 0; i < 61; ++i) {
    for (int k = 0; k < 12; ++k) {
      // The remainder gives 0 to 8, and the first column gets 1 more, so no row is all zeros. For
      // i = 1 and k = 2 it is (7 + 26 + 2) % 9 = 8.
      table += std::to_string((i * 7 + k * 13 + i * k) % 9 + (k == 0 ? 1 : 0));
      table += k < 11 ? ' ' : '\n';
    }
  }
  spill(dir / "t.txt", table);
  const std::vector<std::string> options = {"--raw", "--correction", "cailliez", "--quiet"};
  // The run on one thread is the reference for the others. ASSERT ends the test here if it fails,
  // since two missing files would both read as empty and compare equal.
  ASSERT_EQ(batch(with({dir / "t.txt", "-o", dir / "one", "--threads", "1"}, options)).status, 0);
  for (const char* threads : {"2", "3", "7"}) {
    const std::string out = dir / (std::string("t") + threads);
    ASSERT_EQ(batch(with({dir / "t.txt", "-o", out, "--threads", threads}, options)).status, 0);
    // summary.json, the fifth file of the folder, is not compared, so this test says nothing about
    // it.
    for (const char* file :
         {"listing.txt", "coordinates.tsv", "eigenvalues.tsv", "ordination.txt"}) {
      EXPECT_EQ(slurp(out + "/" + file), slurp(dir / "one" + "/" + file)) << threads << " " << file;
    }
  }
  EXPECT_EQ(batch({dir / "t.txt", "--raw", "--stdout", "--threads", "0"}).status, 3);
}

TEST(Folder, NeverOverAnExistingOne) {
  TempDir dir;
  for (const char* kind : {"folder", "file", "dangling link"}) {
    const std::string out = dir / "out";
    std::filesystem::remove_all(out);
    if (std::string(kind) == "folder") {
      std::filesystem::create_directory(out);
      spill(out + "/keep", "mine\n");
    } else if (std::string(kind) == "file") {
      spill(out, "mine\n");
    } else {
      std::filesystem::create_symlink(dir / "nowhere", out);
    }
    Result r = batch(with({SPECIES, "-o", out}, RAW));
    EXPECT_EQ(r.status, 3) << kind;
    EXPECT_EQ(r.err, "pcoa-batch: " + out +
                         ": exists already; pcoa-batch never writes over it: choose a new name, or "
                         "give --replace to put the new results in its place\n")
        << kind;
    if (std::string(kind) == "folder") {
      EXPECT_EQ(slurp(out + "/keep"), "mine\n");
    }
    if (std::string(kind) == "file") {
      EXPECT_EQ(slurp(out), "mine\n");
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out"}) << kind;
  }
}

TEST(Folder, InAFolderThatDoesNotExist) {
  TempDir dir;
  // "missing/out" is joined as one string and nothing creates "missing", so the message can name
  // both the output path and the folder above it.
  Result r = batch(with({SPECIES, "-o", dir / "missing/out"}, RAW));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "pcoa-batch: " + (dir / "missing/out") + ": the folder " + (dir / "missing") +
                       " that should hold it does not exist; make it first\n");
}

TEST(Folder, AFullDiskLeavesNoFolder) {
  // The listing of the example takes some 700 bytes, the coordinates 1,800
  // and ordination.txt 2,100: the limits fail on the listing (made in
  // memory, before the folder), on the coordinates (the second file) and on
  // ordination.txt (the fourth).
  for (long limit : {0L, 1000L, 2000L}) {
    TempDir dir;
    RunOptions o;
    o.file_size_limit = limit;
    Result r = batch(with({SPECIES, "-o", dir / "out", "--quiet"}, RAW), o);
    EXPECT_EQ(r.status, 3) << limit;
    const std::string expected =
        limit == 0 ? "pcoa-batch: the listing could not be made: write: File too large; nothing "
                     "was written\n"
                   : "pcoa-batch: " + (dir / "out/") +
                         (limit == 1000 ? "coordinates.tsv" : "ordination.txt") +
                         ": write failed: File too large; nothing was written; make room and run "
                         "again\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_TRUE(dir.names().empty()) << limit;
  }
}

TEST(Stdout, AFileSizeLimitLeavesWholeLinesOnly) {
  TempDir dir;
  Result whole = batch(with({SPECIES, "--stdout", "--quiet"}, RAW));
  ASSERT_EQ(whole.status, 0);
  // Makes sure that the limit of 700 bytes below really cuts the output; a shorter listing would
  // pass whole.
  ASSERT_GT(whole.out.size(), 700u);
  RunOptions o;
  o.file_size_limit = 700;
  Result r = batch(with({SPECIES, "--stdout", "--quiet"}, RAW), o);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "pcoa-batch: standard output: write failed: File too large\n");
  // back() on an empty string is undefined, so the test must stop here if nothing was written.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  // What was written must also be the start of the full output, byte for byte, not merely end in a
  // line end.
  EXPECT_EQ(whole.out.compare(0, r.out.size(), r.out), 0);
}

// n objects at random points of the plane, and one far off each: a bare
// matrix large enough for an analysis of a second or more.
std::string large_matrix(int n) {
  std::string text;
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  // A fixed seed and unsigned arithmetic, which wraps around by definition, give the same matrix
  // on every run.
  unsigned s = 12345;
  for (int i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    // The shift drops the low bits, which repeat after short periods in a generator of this kind.
    // The coordinates are whole numbers from 0 to 999.
    x[static_cast<std::size_t>(i)] = (s >> 8) % 1000;
    s = s * 1103515245u + 12345u;
    y[static_cast<std::size_t>(i)] = (s >> 8) % 1000;
  }
  // The largest distance is 999 + 999 = 1998, so a number with its blank and the closing null fits
  // easily, and %g prints it exactly.
  char buf[32];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double dx = x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(j)];
      double dy = y[static_cast<std::size_t>(i)] - y[static_cast<std::size_t>(j)];
      // The city-block distance: not Euclidean, so negative eigenvalues.
      std::snprintf(buf, sizeof buf, "%g ", std::fabs(dx) + std::fabs(dy));
      text += buf;
    }
    text += '\n';
  }
  return text;
}

TEST(Interrupt, LeavesNoFolderAndStatusOne) {
  TempDir dir;
  spill(dir / "big.txt", large_matrix(1000));
  for (int signal_number : {SIGINT, SIGTERM}) {
    pcoa_test::Options o;
    o.err = pcoa_test::Stream::file(dir.path() + ".stderr");
    pcoa_test::Process p(
        {BATCH, dir / "big.txt", "-o", dir / "out", "--correction", "cailliez", "--quiet"}, o);
    // The hidden folder is made after the signals are caught and before the
    // analysis: the signal comes once it is there, however slowly the
    // program starts on a loaded machine.
    auto started = [&] {
      for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(".out.partial-", 0) == 0) return true;
      return false;
    };
    for (int k = 0; k < 3000 && !started(); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.signal(signal_number);
    pcoa_test::Result r = p.wait();
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(dir.path() + ".stderr"), "pcoa-batch: interrupted; nothing was written\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"big.txt"});
    std::filesystem::remove(dir.path() + ".stderr");
  }
}

}  // namespace

namespace {

TEST(Stop, AnAnalysisThatStopsIsStatusTwoWithItsTextAndNothingWritten) {
  // Distances whose eigenvalues are beyond the doubles.
  TempDir dir;
  spill(dir / "d.txt", "0 1e200\n1e200 0\n");
  Result r = batch({dir / "d.txt", "-o", dir / "out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "pcoa-batch: the analysis stopped: Cannot analyse: the eigenvalues exceed the largest "
            "double; give the distances in larger units.\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"d.txt"});
}

TEST(Notes, NegativeEigenvaluesLeftUncorrectedUnlessQuiet) {
  // The Bray-Curtis distances of the example have three negative
  // eigenvalues (the console's listing of the same numbers shows them).
  Result r = batch({DATA + "/r-write-csv.csv", "--stdout"});
  EXPECT_EQ(r.status, 0);
  // The note leaves the status at 0. The error stream is a pipe here, so no progress line mixes
  // with the text.
  EXPECT_EQ(r.err,
            "pcoa-batch: note: 3 negative eigenvalues were left uncorrected (the coordinates are "
            "those of the positive ones); --correction lingoes or cailliez corrects them\n");
  EXPECT_EQ(batch({DATA + "/r-write-csv.csv", "--stdout", "--quiet"}).err, "");
  // With a correction chosen nothing is left uncorrected, so the note is absent even without
  // --quiet.
  EXPECT_EQ(batch({DATA + "/r-write-csv.csv", "--stdout", "--correction", "lingoes"}).err, "");
}

TEST(Options, HelpVersionAndNoPlaceForResults) {
  Result help = batch({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--correction"), std::string::npos);
  Result version = batch({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pcoa-batch 1.0.0\n");
  // Without -o or --stdout the run is refused with status 3, not sent to standard output by
  // default.
  Result none = batch({DATA + "/r-write-csv.csv"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err,
            "pcoa-batch: no place for the results; give -o DIR (a new folder) or --stdout\n");
}

}  // namespace
