// Labels flow to pcoa-plot: it reads coordinates.tsv, labels the points
// with the ids, takes the shares from eigenvalues.tsv beside it, and reports
// a broken table with its line.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace batch_test;

const std::string PLOT = PCOA_PLOT_BINARY;

TEST(Plot, LabelsAndSharesFromTheBatchFolder) {
  TempDir dir;
  Result r = batch({DATA + "/pandas-to-csv.csv", "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  Result p = run({PLOT, dir / "out/coordinates.tsv", "-o", dir / "with.svg"});
  ASSERT_EQ(p.status, 0) << p.err;
  const std::string svg = slurp(dir / "with.svg");
  for (const char* site : {">site01<", ">site07<", ">site10<"}) {
    EXPECT_NE(svg.find(site), std::string::npos) << site;
  }
  // Axis 1 carries 1.00169 of the 1.49276 that the six kept axes sum to
  // (eigenvalues.tsv): 67.1 %.  Without eigenvalues.tsv the shares come
  // from the coordinates' sums of squares, which round the same way here.
  EXPECT_NE(svg.find("Axis 1 (67.1 %)"), std::string::npos);

  // A doctored eigenvalues.tsv shows that the shares are read from it.
  spill(dir / "out/eigenvalues.tsv",
        "axis\teigenvalue\n1\t3\n2\t0.5\n3\t0.25\n4\t0.125\n5\t0.0625\n6\t0.0625\n7\t0\n8\t0\n"
        "9\t0\n10\t0\n");
  p = run({PLOT, dir / "out/coordinates.tsv", "-o", dir / "doctored.svg"});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_NE(slurp(dir / "doctored.svg").find("Axis 1 (75.0 %)"), std::string::npos);
}

TEST(Plot, ABrokenTableNamesItsLine) {
  TempDir dir;
  spill(dir / "coordinates.tsv", "id\tPC1\tPC2\na\t1\t2\nb\t3\n");
  Result p = run({PLOT, dir / "coordinates.tsv", "-o", dir / "x.svg"});
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.err, "pcoa-plot: " + (dir / "coordinates.tsv") +
                       ":3: rows of unequal length: 1 coordinates where the header names 2\n");
  EXPECT_FALSE(exists(dir / "x.svg"));
}

// A label that coordinates.tsv quotes is drawn as it was read.
TEST(Plot, QuotedLabelsAreDrawnAsTheyWere) {
  TempDir dir;
  spill(dir / "m.csv",
        ",\"a\"\"b\",\"#h\",\"it's\"\n\"a\"\"b\",0,1,2\n\"#h\",1,0,1.5\n\"it's\",2,1.5,0\n");
  ASSERT_EQ(batch({dir / "m.csv", "-o", dir / "out", "--quiet"}).status, 0);
  ASSERT_EQ(slurp(dir / "out/coordinates.tsv").substr(0, 18), "id\tPC1\tPC2\n\"a\"\"b\"\t");
  Result p = run({PLOT, dir / "out/coordinates.tsv", "--labels", "all"});
  ASSERT_EQ(p.status, 0) << p.err;
  for (const char* text : {">a&quot;b<", ">#h<", ">it&apos;s<"}) {
    EXPECT_NE(p.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
