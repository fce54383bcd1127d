// Each tolerance of the checks and of the analysis at its boundary: a value
// exactly at the tolerance is within it, the next double beyond is not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ordination/analysis.hpp"
#include "shared/checks.hpp"
#include "shared/figures.hpp"

namespace {

using Kind = pcoa::MatrixFinding::Kind;

double above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }
double below(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

// The matrix check's tolerance is 1e-8 of the largest magnitude (4 here, so
// that t = 4e-8 is exact): a diagonal or a pair off by t passes, by the
// next double it is a finding.
TEST(Tolerances, MatrixCheckAtItsBoundary) {
  // The documented 1e-8, written out: a changed constant fails too.
  const double t = 1e-8 * 4.0;
  auto distances = [](double diagonal, double low) {
    return std::vector<double>{diagonal, 0.0, 4.0, low, 0.0, 1.0, 4.0, 1.0, 0.0};
  };
  struct Case {
    std::vector<double> v;
    bool similarity;
    Kind want;
  };
  const Case cases[] = {
      {distances(t, 0.0), false, Kind::none},
      {distances(above(t), 0.0), false, Kind::diagonal},
      {distances(0.0, t), false, Kind::none},
      {distances(0.0, above(t)), false, Kind::asymmetric},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcoa::check_matrix(c.v.data(), 3, 3, c.similarity).kind, c.want)
        << c.v[0] << " " << c.v[3];
  }
  // Similarities: 1 on the diagonal within 1e-8 of the largest (1); the
  // lowest diagonal within is the first x below 1 with 1 - x at most 1e-8.
  double x = 1.0 - 1e-8;
  while (1.0 - x > 1e-8) x = above(x);
  const std::vector<double> within = {1.0, 0.5, 0.5, x};
  const std::vector<double> beyond = {1.0, 0.5, 0.5, below(x)};
  EXPECT_EQ(pcoa::check_matrix(within.data(), 2, 2, true).kind, Kind::none);
  EXPECT_EQ(pcoa::check_matrix(beyond.data(), 2, 2, true).kind, Kind::diagonal);
}

// The trailing eigenvalues that count as zero: at most t without a
// correction (a negative one too), |e| at most t with one.
TEST(Tolerances, ZeroEigenvaluesAtTheBoundary) {
  // The console's single-precision 5.0e-6, widened.
  const double t = static_cast<double>(5.0e-6f);
  EXPECT_EQ(pcoa::EIGEN_TOLERANCE, t);
  struct Case {
    double last;
    pcoa::Method method;
    int skipped;
  };
  const Case cases[] = {
      {t, pcoa::Method::none, 1},           {above(t), pcoa::Method::none, 0},
      {-1.0, pcoa::Method::none, 1},        {t, pcoa::Method::cailliez, 1},
      {-t, pcoa::Method::lingoes, 1},       {below(-t), pcoa::Method::lingoes, 0},
      {above(t), pcoa::Method::lingoes, 0},
  };
  for (const Case& c : cases) {
    double e[] = {3.0, c.last};
    EXPECT_EQ(pcoa::count_skipped(pcoa::VectorView{e}, 2, c.method, t), c.skipped) << c.last;
  }
  // The scale-free tolerance: 2^-26 of the larger magnitude of the first and
  // the last eigenvalue; the console's is the fixed one.
  double e[] = {1.0, 0.5, -4.0};
  EXPECT_EQ(pcoa::pass_tolerance(pcoa::VectorView{e}, 3, true), 4.0 / 67108864.0);
  EXPECT_EQ(pcoa::pass_tolerance(pcoa::VectorView{e}, 3, false), t);
  double f[] = {8.0, 0.5, -4.0};
  EXPECT_EQ(pcoa::pass_tolerance(pcoa::VectorView{f}, 3, true), 8.0 / 67108864.0);
}

// An eigenvalue exactly at the figures' tolerance is a zero and carries no
// share; the next double above is positive.
TEST(Tolerances, PositiveEigenvaluesAtTheBoundary) {
  const double t = 2.0 * pcoa::RELATIVE_TOLERANCE;
  const double at[] = {2.0, t, -t};
  const pcoa::Figures f = pcoa::derive_figures(at, 3);
  EXPECT_EQ(f.tolerance, t);
  EXPECT_EQ(f.positive, 1);
  EXPECT_EQ(f.zero, 2);
  EXPECT_EQ(f.proportion[1], 0.0);
  const double beyond[] = {2.0, above(t), below(-t)};
  const pcoa::Figures g = pcoa::derive_figures(beyond, 3);
  EXPECT_EQ(g.positive, 2);
  EXPECT_EQ(g.negative, 1);
  EXPECT_GT(g.proportion[1], 0.0);
}

}  // namespace
