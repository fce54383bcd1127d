// balanc, elmhes and hqr: small examples worked out by hand, the
// failure stop, and the eigenvalues of random and Special-shaped matrices
// matched against Eigen's EigenSolver.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/capacity.hpp"
#include "core/matrix.hpp"
#include "eigen/general.hpp"
#include "support/builders.hpp"
#include "support/counts.hpp"
#include "support/scratch.hpp"

namespace {

using pcoa::MatrixView;
using pcoa::VectorView;
using pcoa_test::Random;

constexpr int LD = pcoa::MAX_SPECIAL;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Caller-owned storage shaped like the program's: the 800 x 800 block of
// the Special matrix and the two vectors wr and wi.
struct General {
  std::vector<double> a = std::vector<double>(static_cast<std::size_t>(LD) * LD, 0.0);
  std::vector<double> re = std::vector<double>(LD, 0.0);
  std::vector<double> im = std::vector<double>(LD, 0.0);

  MatrixView m() { return MatrixView{a.data(), LD}; }
  VectorView wr() { return VectorView{re.data()}; }
  VectorView wi() { return VectorView{im.data()}; }

  void set(const Eigen::MatrixXd& x) {
    for (int j = 1; j <= x.cols(); ++j)
      for (int i = 1; i <= x.rows(); ++i) m()(i, j) = x(i - 1, j - 1);
  }
  pcoa::SolverStatus solve(int n) {
    pcoa::balanc(m(), n, pcoa_test::scratch());
    pcoa::elmhes(m(), n);
    return pcoa::hqr(m(), n, wr(), wi(), pcoa_test::scratch());
  }
};

Eigen::MatrixXd random_matrix(int n, std::uint64_t seed) {
  Random gen(seed);
  Eigen::MatrixXd x(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) x(i, j) = 2.0 * gen.uniform() - 1.0;
  return x;
}

// The Special matrix of the Cailliez correction for the Bray-Curtis
// distances of n random objects.
Eigen::MatrixXd special_matrix(int n, std::uint64_t seed) {
  const int p = 12;
  const std::vector<double> d =
      pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, p, seed, 0.3, 40.0, 2), n, p);
  return Eigen::Map<const Eigen::MatrixXd>(pcoa_test::special(d, n).data(), 2 * n, 2 * n);
}

// FNV-1a over the bit patterns of a sequence of doubles.
struct Fingerprint {
  std::uint64_t h = 1469598103934665603ULL;
  void add(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      h ^= (bits >> (8 * b)) & 0xffU;
      h *= 1099511628211ULL;
    }
  }
};

// The Special matrix built as the Cailliez step forms it, from Bray-Curtis
// distances of random counts, straight into the 800-view.
void plain_special(MatrixView s, int n, std::uint64_t seed) {
  const int p = 10;
  const std::vector<double> d =
      pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, p, seed, 0.3, 40.0, 2), n, p);
  const std::vector<double> m = pcoa_test::special(d, n);
  for (int j = 1; j <= 2 * n; ++j)
    for (int i = 1; i <= 2 * n; ++i)
      s(i, j) = m[(i - 1) + 2 * static_cast<std::size_t>(n) * (j - 1)];
}

using Complex = std::complex<double>;

// Largest distance between matched members of the two multisets, matching
// each of ours greedily to the nearest unused one of the oracle.
double multiset_distance(std::vector<Complex> ours, std::vector<Complex> theirs) {
  double worst = 0.0;
  std::vector<bool> used(theirs.size(), false);
  for (const Complex& z : ours) {
    std::size_t best = theirs.size();
    double dist = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < theirs.size(); ++k) {
      if (used[k]) continue;
      const double e = std::abs(z - theirs[k]);
      if (e < dist) {
        dist = e;
        best = k;
      }
    }
    if (best == theirs.size()) return std::numeric_limits<double>::infinity();
    used[best] = true;
    worst = std::max(worst, dist);
  }
  return worst;
}

// Complex pairs sit in adjacent positions, the same real part, negative
// imaginary part first.
void expect_pairs_well_formed(const General& g, int n) {
  for (int k = 0; k < n; ++k) {
    if (g.im[k] == 0.0) continue;
    ASSERT_LT(k + 1, n) << k;
    EXPECT_LT(g.im[k], 0.0) << k;
    EXPECT_EQ(g.im[k + 1], -g.im[k]) << k;
    EXPECT_EQ(g.re[k + 1], g.re[k]) << k;
    ++k;
  }
}

std::vector<Complex> ours_of(const General& g, int n) {
  std::vector<Complex> v;
  for (int k = 0; k < n; ++k) v.emplace_back(g.re[k], g.im[k]);
  return v;
}

std::vector<Complex> oracle_of(const Eigen::MatrixXd& x) {
  Eigen::EigenSolver<Eigen::MatrixXd> es(x, false);
  EXPECT_EQ(es.info(), Eigen::Success);
  std::vector<Complex> v;
  for (int k = 0; k < x.rows(); ++k) v.push_back(es.eigenvalues()(k));
  return v;
}

TEST(BalancElmhesHqr, OrderOne) {
  General g;
  g.m()(1, 1) = -2.5;
  g.re[0] = g.im[0] = 99.0;
  g.solve(1);
  EXPECT_EQ(g.re[0], -2.5);
  EXPECT_EQ(g.im[0], 0.0);
}

TEST(BalancElmhesHqr, RotationGivesComplexPairNegativeFirst) {
  General g;
  MatrixView a = g.m();
  a(1, 2) = 1.0;
  a(2, 1) = -1.0;
  pcoa::balanc(a, 2, pcoa_test::scratch());
  EXPECT_EQ(a(1, 1), 0.0);
  EXPECT_EQ(a(1, 2), 1.0);
  EXPECT_EQ(a(2, 1), -1.0);
  EXPECT_EQ(a(2, 2), 0.0);
  pcoa::elmhes(a, 2);
  EXPECT_EQ(a(1, 2), 1.0);
  EXPECT_EQ(a(2, 1), -1.0);
  pcoa::hqr(a, 2, g.wr(), g.wi(), pcoa_test::scratch());
  EXPECT_EQ(g.re[0], 0.0);
  EXPECT_EQ(g.re[1], 0.0);
  EXPECT_EQ(g.im[0], -1.0);
  EXPECT_EQ(g.im[1], 1.0);
}

TEST(BalancElmhesHqr, SymmetricTwoByTwo) {
  General g;
  MatrixView a = g.m();
  a(1, 1) = 2.0;
  a(1, 2) = 1.0;
  a(2, 1) = 1.0;
  a(2, 2) = 2.0;
  g.solve(2);
  EXPECT_EQ(g.re[0], 3.0);
  EXPECT_EQ(g.re[1], 1.0);
  EXPECT_EQ(g.im[0], 0.0);
  EXPECT_EQ(g.im[1], 0.0);
}

TEST(BalancElmhesHqr, BalancingScalesByPowersOfTwo) {
  General g;
  MatrixView a = g.m();
  a(1, 1) = 1.0;
  a(1, 2) = 100.0;
  a(2, 1) = 0.0001;
  a(2, 2) = 1.0;
  pcoa::balanc(a, 2, pcoa_test::scratch());
  // Row 1 divided by 1024, column 1 multiplied by 1024; the second sweep
  // changes nothing.
  EXPECT_EQ(a(1, 1), 1.0);
  EXPECT_EQ(a(1, 2), 0.09765625);
  EXPECT_EQ(a(2, 1), 0.0001 * 1024.0);
  EXPECT_DOUBLE_EQ(a(2, 1), 0.1024);
  EXPECT_EQ(a(2, 2), 1.0);
  General again;
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i) again.m()(i, j) = a(i, j);
  pcoa::balanc(again.m(), 2, pcoa_test::scratch());
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(again.m()(i, j), a(i, j));

  pcoa::elmhes(a, 2);
  pcoa::hqr(a, 2, g.wr(), g.wi(), pcoa_test::scratch());
  EXPECT_NEAR(g.re[0], 1.1, 1e-15);
  EXPECT_NEAR(g.re[1], 0.9, 1e-15);
  EXPECT_EQ(g.im[0], 0.0);
  EXPECT_EQ(g.im[1], 0.0);
}

TEST(BalancElmhesHqr, BalancingTestUsesSinglePrecisionFactor) {
  EXPECT_EQ(static_cast<double>(0.95f), 0.949999988079071044921875);
  // Row 1 off the diagonal sums to r = 1, column 1 to c = 0.42857142: the
  // trial factor is f = 2 and (4c + r) / 2 lies between 0.95f * (c + r) and
  // 0.95 * (c + r), so the single-precision factor makes no scaling where
  // 0.95 in double would.  Row 2 is the mirror case with f = 1/2.
  const double c = 0.42857142;
  ASSERT_LT((4.0 * c + 1.0) / 2.0, 0.95 * (c + 1.0));
  ASSERT_FALSE((4.0 * c + 1.0) / 2.0 < static_cast<double>(0.95f) * (c + 1.0));
  General g;
  MatrixView a = g.m();
  a(1, 1) = 0.5;
  a(1, 2) = 1.0;
  a(2, 1) = c;
  a(2, 2) = -0.5;
  pcoa::balanc(a, 2, pcoa_test::scratch());
  EXPECT_EQ(a(1, 1), 0.5);
  EXPECT_EQ(a(1, 2), 1.0);
  EXPECT_EQ(a(2, 1), c);
  EXPECT_EQ(a(2, 2), -0.5);
  // Just inside the float threshold the row is scaled by 2.
  const double c2 = 0.4285714;
  a(1, 2) = 1.0;
  a(2, 1) = c2;
  pcoa::balanc(a, 2, pcoa_test::scratch());
  EXPECT_EQ(a(1, 2), 0.5);
  EXPECT_EQ(a(2, 1), c2 * 2.0);
}

TEST(BalancElmhesHqr, ElmhesPivotsAndKeepsMultipliers) {
  // Column 1 below row 2 holds (1, 4, -4): row 3 is the pivot (first of the
  // equal magnitudes), rows 2 and 3 and columns 2 and 3 are exchanged.
  Eigen::MatrixXd x(4, 4);
  x << 1, 2, 3, 4, 1, 5, 6, 7, 4, 8, 9, 1, -4, 2, 3, 5;
  General g;
  g.set(x);
  pcoa::elmhes(g.m(), 4);
  MatrixView a = g.m();
  EXPECT_EQ(a(2, 1), 4.0);
  // Multipliers of the eliminated elements stay in place.
  EXPECT_EQ(a(3, 1), 0.25);
  EXPECT_EQ(a(4, 1), -1.0);
  // Similar to the input: same eigenvalues once the multipliers are cleared.
  Eigen::MatrixXd h(4, 4);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 4; ++i) h(i - 1, j - 1) = (i > j + 1) ? 0.0 : a(i, j);
  EXPECT_LT(multiset_distance(oracle_of(h), oracle_of(x)), 1e-12);
}

TEST(BalancElmhesHqr, HqrNeverReadsTheMultipliers) {
  Eigen::MatrixXd x = random_matrix(12, 77);
  General p, q;
  p.set(x);
  q.set(x);
  pcoa::balanc(p.m(), 12, pcoa_test::scratch());
  pcoa::elmhes(p.m(), 12);
  pcoa::balanc(q.m(), 12, pcoa_test::scratch());
  pcoa::elmhes(q.m(), 12);
  for (int j = 1; j <= 12; ++j)
    for (int i = j + 2; i <= 12; ++i) q.m()(i, j) = NaN;
  pcoa::hqr(p.m(), 12, p.wr(), p.wi(), pcoa_test::scratch());
  pcoa::hqr(q.m(), 12, q.wr(), q.wi(), pcoa_test::scratch());
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(p.re[k], q.re[k]);
    EXPECT_EQ(p.im[k], q.im[k]);
  }
}

TEST(BalancElmhesHqr, UpperTriangularNeedsNoIteration) {
  const int n = 6;
  Eigen::MatrixXd x = random_matrix(n, 3).triangularView<Eigen::Upper>();
  for (int i = 0; i < n; ++i) x(i, i) = 1.0 + i * 0.75 - (i % 2) * 4.0;
  General g;
  g.set(x);
  pcoa::balanc(g.m(), n, pcoa_test::scratch());
  pcoa::elmhes(g.m(), n);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(g.m()(i, i), x(i - 1, i - 1));
  pcoa::hqr(g.m(), n, g.wr(), g.wi(), pcoa_test::scratch());
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(g.re[i - 1], x(i - 1, i - 1)) << i;
    EXPECT_EQ(g.im[i - 1], 0.0) << i;
  }
}

TEST(BalancElmhesHqr, CyclicPermutationNeedsTheExceptionalShift) {
  General g;
  MatrixView a = g.m();
  a(2, 1) = 1.0;
  a(3, 2) = 1.0;
  a(1, 3) = 1.0;
  g.solve(3);
  const double h = std::sqrt(3.0) / 2.0;
  EXPECT_NEAR(g.re[0], -0.5, 1e-14);
  EXPECT_NEAR(g.re[1], -0.5, 1e-14);
  EXPECT_NEAR(g.re[2], 1.0, 1e-14);
  EXPECT_NEAR(g.im[0], -h, 1e-14);
  EXPECT_NEAR(g.im[1], h, 1e-14);
  EXPECT_EQ(g.im[2], 0.0);
  EXPECT_EQ(g.re[0], g.re[1]);
}

TEST(BalancElmhesHqr, WeightedCyclicPermutationExactResults) {
  // Weights a(2,1), a(3,2), a(4,3), a(1,4): the eigenvalues are the fourth
  // roots of their product, r = 1.1516813637345..., times 1, i, -1 and -i.
  // The normal shifts stall; the exceptional shift, with w = -0.4375 * s^2
  // formed as -0.4375 * (s * s), decides the bits.
  const double w[4] = {0x1.7cdd312933df8p-1, 0x1.3f374c43e9538p+0, 0x1.39aa1aebff5b8p+0,
                       0x1.8c470108d4040p+0};
  General g;
  MatrixView a = g.m();
  a(2, 1) = w[0];
  a(3, 2) = w[1];
  a(4, 3) = w[2];
  a(1, 4) = w[3];
  g.solve(4);
  const double wr[4] = {-0x1.26d49700a705bp+0, 0x1.8p-53, 0x1.8p-53, 0x1.26d49700a705fp+0};
  const double wi[4] = {0.0, -0x1.26d49700a705dp+0, 0x1.26d49700a705dp+0, 0.0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(g.re[k], wr[k]) << k;
    EXPECT_EQ(g.im[k], wi[k]) << k;
  }
  const double r = std::pow(w[0] * w[1] * w[2] * w[3], 0.25);
  EXPECT_NEAR(g.re[3], r, 1e-15);
  EXPECT_NEAR(g.im[2], r, 1e-15);
}

TEST(BalancElmhesHqr, EigenvaluesLandWhereTheySplitOff) {
  // Hessenberg with a(3,2) = 0: the bottom eigenvalue 5 splits off first
  // into position 3, then the 2 x 2 block above gives 1 -+ i sqrt(6).
  General g;
  MatrixView a = g.m();
  a(1, 1) = 1.0;
  a(1, 2) = 2.0;
  a(1, 3) = 7.0;
  a(2, 1) = -3.0;
  a(2, 2) = 1.0;
  a(2, 3) = 4.0;
  a(3, 3) = 5.0;
  pcoa::hqr(a, 3, g.wr(), g.wi(), pcoa_test::scratch());
  EXPECT_EQ(g.re[2], 5.0);
  EXPECT_EQ(g.im[2], 0.0);
  EXPECT_EQ(g.re[0], 1.0);
  EXPECT_EQ(g.re[1], 1.0);
  EXPECT_EQ(g.im[0], -std::sqrt(6.0));
  EXPECT_EQ(g.im[1], std::sqrt(6.0));
}

TEST(BalancElmhesHqr, RandomMatricesAgreeWithEigen) {
  for (int n : {2, 3, 4, 7, 20, 50, 200}) {
    SCOPED_TRACE(n);
    Eigen::MatrixXd x = random_matrix(n, 900u + static_cast<unsigned>(n));
    General g;
    g.set(x);
    g.solve(n);
    expect_pairs_well_formed(g, n);
    const double norm = x.cwiseAbs().colwise().sum().maxCoeff();
    EXPECT_LT(multiset_distance(ours_of(g, n), oracle_of(x)), 1e-11 * norm);
  }
}

TEST(BalancElmhesHqr, BadlyScaledMatrixAgreesWithEigen) {
  // Rows and columns scaled over many orders of magnitude: a diagonal
  // similarity of a random matrix, which balancing largely undoes.
  const int n = 30;
  Eigen::MatrixXd x = random_matrix(n, 31);
  Eigen::VectorXd scale(n);
  for (int i = 0; i < n; ++i) scale(i) = std::pow(10.0, (i % 7) - 3);
  Eigen::MatrixXd y = scale.asDiagonal() * x * scale.cwiseInverse().asDiagonal();
  General g;
  g.set(y);
  g.solve(n);
  expect_pairs_well_formed(g, n);
  const double norm = x.cwiseAbs().colwise().sum().maxCoeff();
  EXPECT_LT(multiset_distance(ours_of(g, n), oracle_of(x)), 1e-9 * norm);
}

// The largest real eigenvalue of S = [[0, delta1], [-I, delta2]] is c2.
// (lambda, [x; y]) is an eigenpair of S exactly when
// (lambda^2 I - lambda delta2 + delta1) y = 0 with x = (delta2 - lambda) y,
// and that matrix is symmetric and positive definite for every lambda above
// the largest real eigenvalue: a check of c2 with a symmetric solver.
void expect_largest_real_eigenvalue(const Eigen::MatrixXd& s, double c2) {
  const int n = static_cast<int>(s.rows()) / 2;
  const Eigen::MatrixXd d1 = s.topRightCorner(n, n);
  const Eigen::MatrixXd d2 = s.bottomRightCorner(n, n);
  auto smallest = [&](double lambda) {
    Eigen::MatrixXd m = lambda * lambda * Eigen::MatrixXd::Identity(n, n) - lambda * d2 + d1;
    m = 0.5 * (m + m.transpose());
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(m, Eigen::EigenvaluesOnly);
    return es.eigenvalues()(0);
  };
  const double scale = c2 * c2 + c2 * d2.norm() + d1.norm();
  EXPECT_LT(std::fabs(smallest(c2)), 1e-13 * scale);
  EXPECT_GT(smallest(c2 * (1.0 + 1e-6)), 0.0);
}

TEST(BalancElmhesHqr, SpecialMatricesAgreeWithEigen) {
  for (int n : {6, 40}) {
    SCOPED_TRACE(n);
    Eigen::MatrixXd s = special_matrix(n, 4000u + static_cast<unsigned>(n));
    // The distances are not Euclidean: the centred matrix delta1 / 2 has a
    // negative eigenvalue, the case in which the program builds S.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> pass1(s.topRightCorner(n, n),
                                                         Eigen::EigenvaluesOnly);
    ASSERT_LT(pass1.eigenvalues()(0), -1e-3);
    General g;
    g.set(s);
    g.solve(2 * n);
    expect_pairs_well_formed(g, 2 * n);
    std::vector<Complex> ours = ours_of(g, 2 * n);
    std::vector<Complex> theirs = oracle_of(s);
    // The largest real part is c2 of the Cailliez correction.
    auto by_real = [](const Complex& p, const Complex& q) { return p.real() < q.real(); };
    const Complex mine = *std::max_element(ours.begin(), ours.end(), by_real);
    const Complex oracle = *std::max_element(theirs.begin(), theirs.end(), by_real);
    EXPECT_GT(mine.real(), 0.0);
    EXPECT_NEAR(mine.real(), oracle.real(), 1e-10 * std::fabs(oracle.real()));
    EXPECT_NEAR(mine.imag(), oracle.imag(), 1e-10 * std::fabs(oracle.real()));
    expect_largest_real_eigenvalue(s, mine.real());
    // The whole spectrum.  The centring makes 0 a defective eigenvalue,
    // whose computed copies scatter by about sqrt(eps) times the norm.
    const double norm = s.cwiseAbs().colwise().sum().maxCoeff();
    EXPECT_LT(multiset_distance(ours, theirs), 1e-7 * norm);
  }
}

// The largest order the program meets: 400 objects, a Special matrix of
// order 800 in the 800-view.  Eigen's general solver at this order is too
// slow for a sanitizer build, so the spectrum is checked through the traces
// of S and S^2 and c2 through the symmetric criterion above.
TEST(BalancElmhesHqr, SpecialMatrixOfOrder800) {
  const int n = 400;
  Eigen::MatrixXd s = special_matrix(n, 4400u);
  General g;
  g.set(s);
  g.solve(2 * n);
  expect_pairs_well_formed(g, 2 * n);
  double sum = 0.0, sum_squares = 0.0, c2 = 0.0;
  int chosen = -1;
  for (int k = 0; k < 2 * n; ++k) {
    sum += g.re[k];
    sum_squares += g.re[k] * g.re[k] - g.im[k] * g.im[k];
    if (g.re[k] > c2) {
      c2 = g.re[k];
      chosen = k;
    }
  }
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(g.im[chosen], 0.0);
  const double norm = s.cwiseAbs().colwise().sum().maxCoeff();
  EXPECT_NEAR(sum, s.trace(), 1e-13 * 2 * n * norm);
  EXPECT_NEAR(sum_squares, (s * s).trace(), 1e-13 * 2 * n * norm * norm);
  expect_largest_real_eigenvalue(s, c2);
}

// The bits of the results on fixed inputs.  The fingerprints were taken
// from a straightforward transcription of the algorithm's operation sequence
// and agree with a second, independent transcription of it; any
// change in the order or the grouping of the operations (a contraction into
// fused multiply-adds, a reassociated sum, another constant) changes them.
// A faster version must keep them.
TEST(BalancElmhesHqr, ResultsAreReproducibleToTheBit) {
  struct Case {
    bool special;
    int n;  // order of the matrix
    std::uint64_t fingerprint;
  };
  const Case cases[] = {{false, 9, 0xc7580e463723fd10ULL},
                        {false, 60, 0x42f2407b6dafb480ULL},
                        {true, 50, 0xcacabb516aefabccULL}};
  for (const Case& c : cases) {
    General g;
    if (c.special) {
      plain_special(g.m(), c.n / 2, 777u);
    } else {
      Random gen(555u + static_cast<unsigned>(c.n));
      for (int j = 1; j <= c.n; ++j)
        for (int i = 1; i <= c.n; ++i) g.m()(i, j) = 2.0 * gen.uniform() - 1.0;
    }
    g.solve(c.n);
    Fingerprint f;
    for (int k = 0; k < c.n; ++k) {
      f.add(g.re[k]);
      f.add(g.im[k]);
    }
    EXPECT_EQ(f.h, c.fingerprint) << c.special << " " << c.n << ": 0x" << std::hex << f.h;
  }
}

// Hessenberg matrices of subnormal numbers, in units of the smallest
// subnormal 2^-1074, on which the coarse subnormal arithmetic makes the QR
// iteration crawl: the first needs exactly 30 iterations (counted with an
// independent transcription of the algorithm), the second 31, the third
// never converges.
constexpr double TINY = 0x1.0p-1074;
constexpr double THIRTY_ITERATIONS[4][4] = {
    {-77, -96, -61, -47}, {-64, 35, 96, -77}, {0, -9, -8, 8}, {0, 0, -12, 37}};
constexpr double THIRTY_ONE_ITERATIONS[3][3] = {{64, -34, 58}, {67, 64, 89}, {0, 51, -64}};
constexpr double NEVER_CONVERGES[5][5] = {{6, -60, 38, -42, -36},
                                          {-71, 37, 56, 66, -17},
                                          {0, -96, -93, 50, 24},
                                          {0, 0, 97, 32, 49},
                                          {0, 0, 0, -40, -43}};

template <int N>
pcoa::SolverStatus run_hqr(const double (&h)[N][N], General& g) {
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= N; ++j) g.m()(i, j) = h[i - 1][j - 1] * TINY;
  return pcoa::hqr(g.m(), N, g.wr(), g.wi(), pcoa_test::scratch());
}

TEST(BalancElmhesHqr, ThirtyIterationsAreAllowed) {
  General g;
  ASSERT_EQ(run_hqr(THIRTY_ITERATIONS, g), pcoa::SolverStatus::converged);
  // The results of the 30 iterations, from the independent transcription;
  // subnormal arithmetic is too coarse for them to be near the exact
  // eigenvalues, but they are what the algorithm gives.
  const double wr[4] = {-26, -57, 30, 6};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(g.re[k], wr[k] * TINY) << k;
    EXPECT_EQ(g.im[k], 0.0) << k;
  }
}

// Past its own 30 iterations an eigenvalue goes on, with an exceptional
// shift at the 30th: the 31st iteration ends the reduction.
TEST(BalancElmhesHqr, ThirtyOneIterationsGoOn) {
  General g;
  ASSERT_EQ(run_hqr(THIRTY_ONE_ITERATIONS, g), pcoa::SolverStatus::converged);
  // From the independent transcription.
  const double wr[3] = {-5, 81, 68};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g.re[k], wr[k] * TINY) << k;
    EXPECT_EQ(g.im[k], 0.0) << k;
  }
}

TEST(BalancElmhesHqr, AnIterationWithoutEndReportsNoConvergenceWhenTheBudgetIsSpent) {
  General g;
  EXPECT_EQ(run_hqr(NEVER_CONVERGES, g), pcoa::SolverStatus::no_convergence);
}

TEST(BalancElmhesHqr, NaNInTheHessenbergPartReportsNoConvergence) {
  General g;
  MatrixView a = g.m();
  a(1, 1) = 1.0;
  a(1, 2) = 2.0;
  a(1, 3) = 3.0;
  a(2, 1) = 1.0;
  a(2, 2) = 4.0;
  a(2, 3) = 5.0;
  a(3, 2) = NaN;
  a(3, 3) = 6.0;
  EXPECT_EQ(pcoa::hqr(a, 3, g.wr(), g.wi(), pcoa_test::scratch()),
            pcoa::SolverStatus::no_convergence);
}

TEST(BalancElmhesHqr, NaNThroughTheWholeChainReportsNoConvergence) {
  General g;
  g.set(random_matrix(6, 5));
  g.m()(4, 2) = NaN;
  EXPECT_EQ(g.solve(6), pcoa::SolverStatus::no_convergence);
}

// An interrupt set before the call ends each kernel at once, the matrix
// as it was.
TEST(BalancElmhesHqr, AnInterruptEndsEachKernelBeforeItChangesAnything) {
  General g;
  g.set(random_matrix(40, 5));
  const std::vector<double> before = g.a;
  std::atomic<bool> flag{true};
  pcoa::Scratch s = pcoa_test::scratch();
  s.interrupt = &flag;
  EXPECT_EQ(pcoa::balanc(g.m(), 40, s), pcoa::SolverStatus::interrupted);
  EXPECT_EQ(g.a, before);
  EXPECT_EQ(pcoa::elmhes(g.m(), 40, s), pcoa::SolverStatus::interrupted);
  EXPECT_EQ(g.a, before);
  EXPECT_EQ(pcoa::hqr(g.m(), 40, g.wr(), g.wi(), s), pcoa::SolverStatus::interrupted);
  EXPECT_EQ(g.a, before);
}

TEST(BalancElmhesHqr, ScratchTooSmallChangesNothing) {
  General g;
  g.set(random_matrix(6, 5));
  const std::vector<double> before = g.a;
  alignas(64) std::byte small[64];
  EXPECT_EQ(pcoa::balanc(g.m(), 6, pcoa::Scratch{small, sizeof small}),
            pcoa::SolverStatus::scratch_too_small);
  EXPECT_EQ(g.a, before);
  EXPECT_EQ(pcoa::hqr(g.m(), 6, g.wr(), g.wi(), pcoa::Scratch{small, sizeof small}),
            pcoa::SolverStatus::scratch_too_small);
  EXPECT_EQ(g.a, before);
}

}  // namespace
