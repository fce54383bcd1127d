// Whole runs under faults that a case file cannot set up: a coordinates file
// that cannot grow, a new input file that its creator may not read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "run_process.hpp"

namespace {

using pcoa_e2e::Finished;
using pcoa_e2e::Folder;
using pcoa_e2e::hashed_distances;
using pcoa_e2e::read_file;
using pcoa_e2e::run_with;
using pcoa_e2e::write_file;

// The coordinates file cannot grow past 4000 bytes, the listing can: 40
// objects of a non-Euclidean matrix keep some twenty axes, three lines of up
// to 81 characters per object, some 8000 bytes, and the listing of one pass
// holds about 1300.  The failed write is reported when the file is closed,
// right after the rows, which are fixed-format statements: the report has no
// "last format" line.  The file is removed, as a coordinates file cut short
// would read as a smaller analysis; the listing keeps every line written
// before the failure, which is the run's whole listing up to the line that
// names the coordinates file.
TEST(Faults, CoordinatesFileThatCannotGrowIsRemoved) {
  const std::string answers = "1\nout.txt\n1\nd.txt\n40\n0\n3\n1\nco.txt\n";
  Folder whole_folder;
  write_file(whole_folder.path() + "/d.txt", hashed_distances(40));
  Finished whole = run_with(whole_folder.path(), answers, "/dev/null", [] { return true; });
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string coords = read_file(whole_folder.path() + "/co.txt");
  const std::string listing = read_file(whole_folder.path() + "/out.txt");
  ASSERT_GT(coords.size(), 4000u);
  ASSERT_LT(listing.size(), 4000u);
  const std::size_t named = listing.find(" have been written to output file: \"\n");
  ASSERT_NE(named, std::string::npos) << listing;

  Folder folder;
  const std::string& dir = folder.path();
  write_file(dir + "/d.txt", hashed_distances(40));
  Finished f = run_with(dir, answers, "/dev/null", [] {
    rlimit lim{4000, 4000};
    return setrlimit(RLIMIT_FSIZE, &lim) == 0;
  });
  EXPECT_EQ(f.status, 3);
  EXPECT_EQ(f.err,
            "write: File too large\n"
            "apparent state: unit 9 named co.txt\n"
            "lately writing sequential formatted external IO\n");
  struct stat st {};
  EXPECT_NE(stat((dir + "/co.txt").c_str(), &st), 0) << "the coordinates file is removed";
  EXPECT_EQ(read_file(dir + "/out.txt"), listing.substr(0, named));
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
  if (geteuid() == 0 && f.status == pcoa_e2e::NOT_STARTED) {
    GTEST_SKIP() << "the program cannot be started as user 65534: a folder above " << PCOA_BINARY
                 << " is closed to that user";
  }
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
