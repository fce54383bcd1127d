// The totals line of a raw table at its tolerance: a row that is the sum of
// the others within 1e-9 of the sums is refused as a totals row, one off by
// more is an object like any other.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace batch_test;

TEST(Tolerances, TotalsRowAtTheBoundary) {
  // Column s1: 1 + 1 + 2 = 4 against the last row's value T, whose sum with
  // the others is S = 4 + T; the row is a totals row while |2T - S| = T - 4
  // is at most 1e-9 S, that is T - 4 up to about 8e-9.
  struct Case {
    const char* total;
    bool refused;
  };
  for (const Case c : {Case{"4.000000004", true}, Case{"4.00000002", false}}) {
    SCOPED_TRACE(c.total);
    TempDir dir;
    spill(dir / "t.csv", std::string(",s1,s2\na,1,2\nb,1,1\nc,2,1\nTotal,") + c.total + ",4\n");
    Result r = batch({dir / "t.csv", "--raw", "--stdout", "--quiet"});
    if (c.refused) {
      EXPECT_NE(r.status, 0);
      EXPECT_TRUE(
          r.err.ends_with(":5:1: row 4 (\"Total\") is the sum of the other rows: a totals "
                          "row is not an object; remove it\n"))
          << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
}

}  // namespace
