// The figures every front end derives from the eigenvalues: the counts,
// the shares over the positive eigenvalues, the cumulative share that never
// passes 1, and the broken stick over the positive axes.
#include "shared/figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using pcoa::derive_figures;
using pcoa::Figures;

Figures of(const std::vector<double>& e) {
  return derive_figures(e.data(), static_cast<int>(e.size()));
}

TEST(Figures, SharesAreOverThePositiveEigenvaluesAlone) {
  // 1e-12 of 4 is below 4 x 2^-26: a zero.  -0.5 is negative and takes no
  // share; the broken stick is that of the two positive axes.
  const Figures f = of({4.0, 1.0, 4e-12, -0.5});
  EXPECT_EQ(f.tolerance, 4.0 / 67108864.0);
  EXPECT_EQ(f.positive, 2);
  EXPECT_EQ(f.zero, 1);
  EXPECT_EQ(f.negative, 1);
  EXPECT_EQ(f.proportion, (std::vector<double>{0.8, 0.2, 0.0, 0.0}));
  EXPECT_EQ(f.cumulative, (std::vector<double>{0.8, 1.0, 1.0, 1.0}));
  EXPECT_EQ(f.broken_stick, (std::vector<double>{0.75, 0.25, 0.0, 0.0}));
}

TEST(Figures, ToleranceFollowsTheLargestMagnitude) {
  // The most negative eigenvalue sets the scale when it is the largest.
  const Figures f = of({1.0, 1e-9, -8.0});
  EXPECT_EQ(f.tolerance, 8.0 / 67108864.0);
  EXPECT_EQ(f.positive, 1);
  EXPECT_EQ(f.zero, 1);
  EXPECT_EQ(f.negative, 1);
}

TEST(Figures, NothingPositiveGivesNoShares) {
  for (const std::vector<double>& e : {std::vector<double>{0.0, 0.0}, {-1.0, -2.0}, {}}) {
    const Figures f = of(e);
    EXPECT_EQ(f.positive, 0);
    for (double v : f.proportion) EXPECT_EQ(v, 0.0);
    for (double v : f.cumulative) EXPECT_EQ(v, 0.0);
    for (double v : f.broken_stick) EXPECT_EQ(v, 0.0);
  }
}

TEST(Figures, BrokenStickOfFourAxes) {
  // b_k = (1/4) * sum of 1/i for i = k..4, in 48ths: 25, 13, 7, 3.
  const Figures f = of({4.0, 3.0, 2.0, 1.0});
  EXPECT_DOUBLE_EQ(f.broken_stick[0], 25.0 / 48);
  EXPECT_DOUBLE_EQ(f.broken_stick[1], 13.0 / 48);
  EXPECT_DOUBLE_EQ(f.broken_stick[2], 7.0 / 48);
  EXPECT_DOUBLE_EQ(f.broken_stick[3], 3.0 / 48);
  EXPECT_EQ(of({2.0}).broken_stick, std::vector<double>{1.0});
}

TEST(Figures, CumulativeRisesToExactlyOneAndBrokenStickSumsToOne) {
  // Random spectra with positive, zero and negative parts, at every scale.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + trial % 60;
    std::vector<double> e(static_cast<std::size_t>(n));
    for (double& v : e) v = std::pow(10.0, 6.0 * u(rng) - 3.0) * (u(rng) < 0.3 ? -1.0 : 1.0);
    std::sort(e.rbegin(), e.rend());
    const Figures f = of(e);
    double previous = 0.0, stick = 0.0;
    for (int k = 0; k < n; ++k) {
      ASSERT_LE(f.cumulative[k], 1.0);
      ASSERT_GE(f.cumulative[k], previous);
      previous = f.cumulative[k];
      stick += f.broken_stick[k];
    }
    if (f.positive > 0) {
      ASSERT_EQ(f.cumulative[f.positive - 1], 1.0) << trial;
      ASSERT_NEAR(stick, 1.0, 1e-12) << trial;
    }
    // A power of two changes no figure: the same bits.
    std::vector<double> scaled = e;
    for (double& v : scaled) v = std::ldexp(v, -700);
    const Figures g = of(scaled);
    ASSERT_EQ(g.proportion, f.proportion);
    ASSERT_EQ(g.cumulative, f.cumulative);
    ASSERT_EQ(g.positive, f.positive);
    ASSERT_EQ(g.negative, f.negative);
  }
}

}  // namespace

// The leading axes of a pass: shares over its trace, the cumulative share
// held at 1, the broken stick over the axes there can be, of which only the
// leading ones above the tolerance get a value.
TEST(Figures, LeadingAxesShareTheTraceAndBreakTheStickOverEveryPossibleAxis) {
  struct Case {
    std::vector<double> e;
    double trace;
    int p;
    std::vector<double> proportion, cumulative, broken_stick;
  };
  const Case cases[] = {
      // A corrected pass of 6 objects: p = 4, b = 25/48, 13/48.
      {{4.0, 2.0},
       8.0,
       pcoa::leading_stick_axes(6, true),
       {0.5, 0.25},
       {0.5, 0.75},
       {25.0 / 48, 13.0 / 48}},
      // Uncorrected, the negatives lower the trace: the shares pass 1,
      // the cumulative share stops there; p = 5 - 1.
      {{4.0, 2.0, 1.0},
       5.0,
       pcoa::leading_stick_axes(5, false),
       {0.8, 0.4, 0.2},
       {0.8, 1.0, 1.0},
       {25.0 / 48, 13.0 / 48, 7.0 / 48}},
      // A leading eigenvalue within 2^-26 of the largest is a zero.
      {{4.0, 1e-12}, 4.0, 2, {1.0, 0.0}, {1.0, 1.0}, {0.75, 0.0}},
      // No positive trace: no shares.
      {{1.0}, 0.0, 1, {0.0}, {0.0}, {0.0}},
  };
  for (const Case& c : cases) {
    const pcoa::LeadingFigures f =
        pcoa::derive_leading_figures(c.e.data(), static_cast<int>(c.e.size()), c.trace, c.p);
    EXPECT_EQ(f.trace, c.trace);
    EXPECT_EQ(f.stick_axes, c.p);
    EXPECT_EQ(f.proportion, c.proportion);
    EXPECT_EQ(f.cumulative, c.cumulative);
    for (std::size_t k = 0; k < c.e.size(); ++k) {
      EXPECT_DOUBLE_EQ(f.broken_stick[k], c.broken_stick[k]) << k;
    }
  }
}
