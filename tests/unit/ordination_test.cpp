// The analysis pass: eigenvalues of matrices known in closed form, the
// decisions on negative eigenvalues, the checks, and the properties the two
// corrections must give on non-Euclidean data.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console_capture.hpp"
#include "core/matrix.hpp"
#include "core/workspace.hpp"
#include "ordination/analysis.hpp"
#include "ordination/gower.hpp"
#include "run/listing.hpp"
#include "shared/names.hpp"
#include "support/builders.hpp"
#include "support/counts.hpp"
#include "textio/streams.hpp"

namespace {

using pcoa::Method;
using pcoa::MatrixView;
using pcoa::VectorView;
using pcoa::testing_support::console_output;

constexpr int N = 40;

// One workspace for every test, made for their largest order.
pcoa::Workspace& ws() {
  static pcoa::Workspace w(N, N);
  return w;
}

void set_distances(const std::vector<std::vector<double>>& d) {
  for (std::size_t i = 0; i < d.size(); ++i) {
    for (std::size_t j = 0; j < d.size(); ++j) ws().d(int(i) + 1, int(j) + 1) = d[i][j];
  }
}

std::vector<double> eigenvalues(VectorView v, int n) {
  return std::vector<double>(v.data, v.data + n);
}

// The whole analysis of the distances in the workspace, with the console's
// listing on the console; out receives what was written.
pcoa::Analysis analyse(int n, Method method, std::string& out) {
  pcoa::Listing listing(pcoa::UNIT_CONSOLE_OUT, 0.0f);
  pcoa::Analysis result;
  out = console_output([&] {
    result = pcoa::analyse(ws(), n, pcoa::Options{method, false}, listing);
  });
  EXPECT_EQ(result.status, pcoa::Status::done);
  return result;
}

// Bray-Curtis distances of random counts into the workspace: non-Euclidean,
// as real community data are.  Every object has a count of its first
// species, so no two objects are both empty.
void bray_curtis(int n, unsigned seed) {
  const int p = 8;
  std::vector<double> y = pcoa_test::sparse_counts(n, p, seed, 0.4, 4.0, 1);
  for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i) * p] += 1.0;
  const std::vector<double> d = pcoa_test::bray_curtis(y, n, p);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws().d(i, j) = d[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
}

TEST(Pass, ClosedFormEigenvalues) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> d;
    std::vector<double> expected;
  };
  const double r2 = std::sqrt(2.0);
  std::vector<Case> cases = {
      // Points 0, 1 and 3 on a line: one axis, the sum of squared deviations.
      {"line", {{0, 1, 3}, {1, 0, 2}, {3, 2, 0}}, {42.0 / 9.0, 0, 0}},
      {"unit square", {{0, 1, r2, 1}, {1, 0, 1, r2}, {r2, 1, 0, 1}, {1, r2, 1, 0}}, {1, 1, 0, 0}},
      // A regular simplex of unit edges: alpha = (I - J/n) / 2.
      {"simplex",
       {{0, 1, 1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 0, 1, 1}, {1, 1, 1, 0, 1}, {1, 1, 1, 1, 0}},
       {0.5, 0.5, 0.5, 0.5, 0}},
      {"n = 1", {{0}}, {0}},
      {"zeros", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    set_distances(c.d);
    const int n = static_cast<int>(c.d.size());
    std::string out;
    const pcoa::Analysis r = analyse(n, Method::none, out);
    std::vector<double> ev = eigenvalues(ws().eigval, n);
    for (std::size_t k = 0; k < ev.size(); ++k) EXPECT_NEAR(ev[k], c.expected[k], 1e-12) << c.what;
    EXPECT_NE(out.find(" There are no negative eigenvalues.\n No correction is necessary.\n"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(r.passes, 1) << c.what;
  }
  EXPECT_EQ(pcoa::count_skipped(ws().eigval, 3, Method::lingoes), 3);  // zeros: no axis
}

TEST(Pass, OrderingPutsTiedEigenvaluesInReverse) {
  double ev[] = {1.0, 3.0, 2.0, 3.0, -1.0};
  int order[5];
  pcoa::order_eigenvalues(VectorView{ev}, order, 5);
  EXPECT_EQ(std::vector<double>(ev, ev + 5), (std::vector<double>{3, 3, 2, 1, -1}));
  EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{4, 2, 3, 1, 5}));
}

TEST(Pass, AxesCountedFromTheEnd) {
  const double tol = static_cast<double>(5.0e-6f);
  struct Case {
    std::vector<double> ev;
    Method method;
    int nskip;
  } cases[] = {
      {{5.0, 2.0, 0.0, -1.5}, Method::none, 2},
      {{5.0, 2.0, 0.0}, Method::lingoes, 1},
      {{5.0, 2.0, tol}, Method::cailliez, 1},  // exactly the tolerance counts as zero
      {{5.0, 2.0, -tol}, Method::lingoes, 1},
      {{5.0, 0.0, -1.0}, Method::cailliez, 0},  // a trailing negative stops the walk
      {{5.0, std::nextafter(tol, 1.0)}, Method::none, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(pcoa::count_skipped(VectorView{c.ev.data()}, int(c.ev.size()), c.method), c.nskip);
  }
}

// Three objects whose triangle is a little too long on one side: the one
// negative eigenvalue is -2/3 of the excess.
TEST(Pass, NegativeOnlyBelowTheTolerance) {
  for (double eps : {6e-6, 9e-6}) {
    set_distances({{0, 1, 1}, {1, 0, 2 + eps}, {1, 2 + eps, 0}});
    std::string out;
    const pcoa::Analysis r = analyse(3, Method::lingoes, out);
    bool negative = eps > 7.5e-6;
    EXPECT_EQ(out.find("There are no negative eigenvalues.") == std::string::npos, negative) << eps;
    EXPECT_EQ(r.passes, negative ? 2 : 1);
    if (negative) {
      EXPECT_NE(out.find("\n The largest negative eigenvalue is  -0.0000060000\n"),
                std::string::npos)
          << out;
    }
  }
}

TEST(Pass, MethodThreeIgnoresNegativeEigenvalues) {
  bray_curtis(12, 1);
  std::string out;
  const pcoa::Analysis r = analyse(12, Method::none, out);
  EXPECT_NE(out.find(" PCoA eigenvalues\n"), std::string::npos) << out;
  EXPECT_NE(
      out.find("\n The negative eigenvalues, if any,\n are being ignored in this analysis.\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(r.passes, 1);
  EXPECT_GT(r.pass[0].negative, 0);
}

TEST(Pass, TraceCheckWarnsOnlyPastTheTolerance) {
  // Distances of the order of 1e7: the sum of the eigenvalues cannot match a
  // trace of the order of 1e15 to within 1e-5.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(1e7, 2e7);
  const int n = 6;
  MatrixView d = ws().d;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) d(i, j) = d(j, i) = i == j ? 0.0 : u(rng);
  }
  std::string out;
  analyse(n, Method::none, out);
  EXPECT_NE(out.find(" Warning: The sum of eigenvalues does not equal the\n          trace of the "
                     "Gower-centred matrix precisely.\n\n"),
            std::string::npos)
      << out;
  set_distances({{0, 3}, {3, 0}});
  analyse(2, Method::none, out);
  EXPECT_EQ(out.find("Warning"), std::string::npos);
}

TEST(Pass, ScaleFactorIsRoundedToSinglePrecision) {
  // Two objects 2 apart: eigenvalue 2, eigenvector (1, -1) / sqrt 2 exactly
  // as the rotation forms it.
  set_distances({{0, 2}, {2, 0}});
  std::string out;
  analyse(2, Method::none, out);
  ASSERT_NEAR(ws().eigval(1), 2.0, 1e-15);
  const double factor = 1.41421353816986083984375;  // sqrt 2 in single precision
  const double v = 1.0 / std::sqrt(2.0);
  MatrixView alpha = ws().alpha;
  EXPECT_EQ(alpha(1, 1), v * factor) << alpha(1, 1) - v * factor;
  EXPECT_EQ(alpha(2, 1), -v * factor);
}

TEST(Corrections, LingoesRaisesEveryEigenvalueButTheCentringZero) {
  const int n = 30;
  bray_curtis(n, 5);
  std::string out;
  const pcoa::Analysis r = analyse(n, Method::lingoes, out);
  ASSERT_EQ(r.passes, 2);
  std::vector<double> e1 = eigenvalues(ws().first_eigval, n);
  double trace1 = 0;
  for (double e : e1) trace1 += e;
  const double c1 = -r.lambda;
  EXPECT_EQ(c1, -e1.back());
  std::vector<double> e2 = eigenvalues(ws().eigval, n);

  // Expected: every pass-1 eigenvalue but the centring zero, raised by c1,
  // and that zero.
  auto zero = std::min_element(e1.begin(), e1.end(),
                               [](double a, double b) { return std::abs(a) < std::abs(b); });
  std::vector<double> expected;
  for (auto it = e1.begin(); it != e1.end(); ++it) {
    if (it != zero) expected.push_back(*it + c1);
  }
  expected.push_back(0.0);
  std::sort(expected.rbegin(), expected.rend());
  for (int k = 0; k < n; ++k) EXPECT_NEAR(e2[k], expected[k], 1e-10) << k;
  double trace2 = 0;
  for (double e : e2) trace2 += e;
  EXPECT_NEAR(trace2 - trace1, (n - 1) * c1, 1e-10);
  EXPECT_EQ(pcoa::count_skipped(ws().eigval, n, Method::lingoes), 2);
  EXPECT_EQ(r.axes, n - 2);
}

TEST(Corrections, CailliezConstantIsTheLargestEigenvalueOfTheSpecialMatrix) {
  const int n = 30;
  bray_curtis(n, 9);
  // The Special matrix built apart from the analysis, from the distances.
  std::vector<double> d(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) d[i + static_cast<std::size_t>(n) * j] = ws().d(i + 1, j + 1);
  }
  const Eigen::MatrixXd special =
      Eigen::Map<const Eigen::MatrixXd>(pcoa_test::special(d, n).data(), 2 * n, 2 * n);
  Eigen::VectorXcd w = Eigen::EigenSolver<Eigen::MatrixXd>(special, false).eigenvalues();
  double largest = 0.0;
  double imag = 0.0;
  for (int k = 0; k < 2 * n; ++k) {
    if (w(k).real() > largest) {
      largest = w(k).real();
      imag = w(k).imag();
    }
  }
  ASSERT_EQ(imag, 0.0) << "the test data should give a real constant";

  std::string out;
  const pcoa::Analysis r = analyse(n, Method::cailliez, out);
  EXPECT_NEAR(r.c2, largest, 1e-10 * largest);
  EXPECT_FALSE(r.complex);
  std::vector<double> e2 = eigenvalues(ws().eigval, n);
  EXPECT_GT(e2.back(), -1e-9);
  EXPECT_LT(std::abs(e2[n - 1]), 1e-9);
  EXPECT_LT(std::abs(e2[n - 2]), 1e-9);
  EXPECT_GE(pcoa::count_skipped(ws().eigval, n, Method::cailliez), 2);
}

// Only a value that is not finite, inside the leading n x n block, makes
// the centred matrix unfit for the solvers; the largest finite doubles, the
// smallest subnormals and signed zeros are fit, and whatever lies beyond the
// block (here row and column n + 1) does not count.
TEST(Pass, CentredMatrixWithAValueThatIsNotFiniteIsUnfit) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int i, j;
    double value;
    bool finite;
  };
  const int n = 4;
  const Case cases[] = {{0, 0, 0.0, true},
                        {1, 1, std::numeric_limits<double>::max(), true},
                        {2, 3, -std::numeric_limits<double>::max(), true},
                        {4, 4, std::numeric_limits<double>::denorm_min(), true},
                        {3, 1, -0.0, true},
                        {5, 2, INF, true},
                        {2, 5, NaN, true},
                        {1, 1, INF, false},
                        {4, 4, -INF, false},
                        {4, 1, NaN, false},
                        {1, 4, -NaN, false}};
  for (const Case& c : cases) {
    constexpr int ld = 7;
    std::vector<double> store(static_cast<std::size_t>(ld) * (n + 1), 0.5);
    MatrixView a{store.data(), ld};
    if (c.i > 0) a(c.i, c.j) = c.value;
    EXPECT_EQ(pcoa::all_finite(a, n), c.finite) << c.i << "," << c.j << ": " << c.value;
  }
}

// A solver handed less scratch than the order needs is the caller's fault:
// it ends the analysis as a misuse, never as the console's "too many
// objects".
TEST(Pass, TooSmallAScratchIsAMisuse) {
  bray_curtis(N, 5);
  pcoa::Scratch& scratch = ws().scratch;
  const std::size_t bytes = scratch.bytes;
  scratch.bytes = 1024;
  pcoa::Observer quiet;
  const pcoa::Analysis a = pcoa::analyse(ws(), N, pcoa::Options{Method::none, false}, quiet);
  scratch.bytes = bytes;
  EXPECT_EQ(a.status, pcoa::Status::misuse);
  EXPECT_NE(pcoa::title_of(pcoa::STATUSES, a.status),
            pcoa::title_of(pcoa::STATUSES, pcoa::Status::order_too_large));
}

}  // namespace
