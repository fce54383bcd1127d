// The eigenvalues, shares and broken-stick expectations drawn from the
// coordinates.
#include "plot/shares.hpp"

#include <gtest/gtest.h>

#include "plot/failure.hpp"

namespace {

using pcoa::plot::Coordinates;
using pcoa::plot::axis_shares;

// Values run object by object, the axes of one object side by side, so a caller passes objects *
// axes numbers; nothing here checks the count.
Coordinates table(int objects, int axes, std::vector<double> values) {
  Coordinates c;
  c.objects = objects;
  c.axes = axes;
  c.lines_per_object = 1;
  c.values = std::move(values);
  return c;
}

TEST(AxisShares, SumsOfSquaresGiveEigenvaluesAndShares) {
  // Four objects at (+-1, +-0.5): eigenvalues 4 and 1, shares 80 % and 20 %.
  Coordinates c = table(4, 2, {1.0, 0.5, -1.0, 0.5, 1.0, -0.5, -1.0, -0.5});
  // Each eigenvalue is its column's sum of squares: 4 * 1.0 = 4 and 4 * 0.25 = 1, so the shares
  // divide by 5.
  pcoa::plot::AxisShares s = axis_shares(c);
  ASSERT_EQ(s.eigenvalue.size(), 2u);
  EXPECT_DOUBLE_EQ(s.eigenvalue[0], 4.0);
  EXPECT_DOUBLE_EQ(s.eigenvalue[1], 1.0);
  EXPECT_DOUBLE_EQ(s.share[0], 0.8);
  EXPECT_DOUBLE_EQ(s.share[1], 0.2);
  EXPECT_DOUBLE_EQ(s.cumulative[0], 0.8);
  // An exact comparison, unlike the neighbouring ones, which tolerate a few units in the last
  // place.
  EXPECT_EQ(s.cumulative[1], 1.0);
  EXPECT_DOUBLE_EQ(s.broken_stick[0], 0.75);  // (1 + 1/2) / 2
  EXPECT_DOUBLE_EQ(s.broken_stick[1], 0.25);  // (1/2) / 2
}

TEST(AxisShares, CumulativeShareEndsAtExactlyOne) {
  Coordinates c = table(3, 3, {0.1, 0.2, 0.3, -0.7, 0.11, 0.013, 0.6, -0.31, -0.313});
  EXPECT_EQ(axis_shares(c).cumulative.back(), 1.0);
}

TEST(AxisShares, AllZeroCoordinatesHaveNothingToDraw) {
  Coordinates c = table(2, 2, {0.0, 0.0, 0.0, 0.0});
  try {
    axis_shares(c);
    // Reached only when nothing was thrown; without it an accepted table would pass the test
    // silently.
    ADD_FAILURE() << "accepted";
  } catch (const pcoa::plot::Failure& f) {
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.message.find("every coordinate is zero"), std::string::npos);
  }
}

}  // namespace
