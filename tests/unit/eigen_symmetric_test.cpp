// tred2 and tqli: small examples worked out by hand, the failure
// stop, and residual / orthogonality properties on random symmetric
// matrices checked against Eigen's SelfAdjointEigenSolver.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/capacity.hpp"
#include "core/matrix.hpp"
#include "eigen/symmetric.hpp"
#include "support/builders.hpp"
#include "support/counts.hpp"
#include "support/scratch.hpp"

namespace {

using pcoa::MatrixView;
using pcoa::VectorView;
using pcoa_test::Random;

constexpr int LD = pcoa::MAX_OBJECTS;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Caller-owned storage shaped like the program's: a matrix with leading
// dimension 400 and two vectors of 400.
struct Symmetric {
  std::vector<double> a = std::vector<double>(static_cast<std::size_t>(LD) * LD, 0.0);
  std::vector<double> diag = std::vector<double>(LD, 0.0);
  std::vector<double> offdiag = std::vector<double>(LD, 0.0);

  MatrixView m() { return MatrixView{a.data(), LD}; }
  VectorView d() { return VectorView{diag.data()}; }
  VectorView e() { return VectorView{offdiag.data()}; }

  pcoa::SolverStatus solve(int n) {
    pcoa::tred2(m(), n, d(), e(), pcoa_test::scratch());
    return pcoa::tqli(d(), e(), n, m(), pcoa_test::scratch());
  }
};

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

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


// Random symmetric matrix of order n, entries uniform in [-1, 1].
Eigen::MatrixXd random_symmetric(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd s(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) s(i, j) = s(j, i) = u(gen);
  return s;
}

TEST(Tred2Tqli, OrderOne) {
  Symmetric s;
  s.m()(1, 1) = -3.25;
  s.diag[0] = 99.0;
  s.offdiag[0] = 99.0;
  pcoa::tred2(s.m(), 1, s.d(), s.e(), pcoa_test::scratch());
  EXPECT_EQ(s.diag[0], -3.25);
  EXPECT_EQ(s.offdiag[0], 0.0);
  EXPECT_EQ(s.m()(1, 1), 1.0);
  s.offdiag[0] = 7.0;  // tqli must not touch anything when n = 1
  pcoa::tqli(s.d(), s.e(), 1, s.m(), pcoa_test::scratch());
  EXPECT_EQ(s.diag[0], -3.25);
  EXPECT_EQ(s.offdiag[0], 7.0);
  EXPECT_EQ(s.m()(1, 1), 1.0);
}

TEST(Tred2Tqli, TwoByTwoExact) {
  Symmetric s;
  MatrixView a = s.m();
  a(1, 1) = 2.0;
  a(2, 1) = 1.0;
  a(1, 2) = 1.0;
  a(2, 2) = 2.0;
  pcoa::tred2(a, 2, s.d(), s.e(), pcoa_test::scratch());
  // No reflection: Q is the identity.
  EXPECT_EQ(a(1, 1), 1.0);
  EXPECT_EQ(a(2, 1), 0.0);
  EXPECT_EQ(a(1, 2), 0.0);
  EXPECT_EQ(a(2, 2), 1.0);
  EXPECT_EQ(s.diag[0], 2.0);
  EXPECT_EQ(s.diag[1], 2.0);
  EXPECT_EQ(s.offdiag[0], 0.0);
  EXPECT_EQ(s.offdiag[1], 1.0);

  pcoa::tqli(s.d(), s.e(), 2, a, pcoa_test::scratch());
  // One iteration: g = 1, a rotation with c = s = 1/sqrt(2) (rounded),
  // p = s * (s + s).
  const double r = 1.0 / std::sqrt(2.0);
  const double p = r * (r + r);
  EXPECT_EQ(s.diag[0], 2.0 - p);
  EXPECT_EQ(s.diag[1], 2.0 + p);
  EXPECT_NEAR(s.diag[0], 1.0, 1e-15);
  EXPECT_NEAR(s.diag[1], 3.0, 1e-15);
  EXPECT_EQ(a(1, 1), r);
  EXPECT_EQ(a(2, 1), -r);
  EXPECT_EQ(a(1, 2), r);
  EXPECT_EQ(a(2, 2), r);
}

TEST(Tred2Tqli, DiagonalMatrixNeedsNoWork) {
  const int n = 6;
  const double values[n] = {4.0, -1.5, 0.0, 7.25, -1.5, 2.0};
  Symmetric s;
  for (int i = 1; i <= n; ++i) s.m()(i, i) = values[i - 1];
  s.solve(n);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(s.diag[i - 1], values[i - 1]) << i;  // in the order of the diagonal
    for (int k = 1; k <= n; ++k) EXPECT_EQ(s.m()(k, i), k == i ? 1.0 : 0.0) << k << "," << i;
  }
}

TEST(Tred2Tqli, RowWithZerosLeftOfDiagonalGetsNoReflection) {
  // Row 4 has nothing left of its diagonal; rows 1..3 form a full block.
  const int n = 4;
  const double b[3][3] = {{4.0, 1.0, -2.0}, {1.0, 3.0, 0.5}, {-2.0, 0.5, 1.0}};
  Symmetric s;
  MatrixView a = s.m();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a(i, j) = b[i - 1][j - 1];
  a(4, 4) = 9.0;
  pcoa::tred2(a, n, s.d(), s.e(), pcoa_test::scratch());
  EXPECT_EQ(s.diag[3], 9.0);
  EXPECT_EQ(s.offdiag[3], 0.0);
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(a(k, 4), k == 4 ? 1.0 : 0.0);
    EXPECT_EQ(a(4, k), k == 4 ? 1.0 : 0.0);
  }
  // The same leading block on its own gives the same reduction.
  Symmetric t;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) t.m()(i, j) = b[i - 1][j - 1];
  pcoa::tred2(t.m(), 3, t.d(), t.e(), pcoa_test::scratch());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(same_bits(s.diag[i - 1], t.diag[i - 1])) << i;
    EXPECT_TRUE(same_bits(s.offdiag[i - 1], t.offdiag[i - 1])) << i;
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(same_bits(a(i, j), t.m()(i, j))) << i << "," << j;
  }

  // A zero row in the middle: row 3 of the tridiagonal input has only its
  // subdiagonal element 0, so its reflection is skipped too.
  Symmetric z;
  MatrixView c = z.m();
  c(1, 1) = 1.0;
  c(2, 1) = 2.0;
  c(2, 2) = 3.0;
  c(3, 3) = 5.0;  // a(3,1) = a(3,2) = 0
  pcoa::tred2(c, 3, z.d(), z.e(), pcoa_test::scratch());
  EXPECT_EQ(z.diag[2], 5.0);
  EXPECT_EQ(z.offdiag[2], 0.0);
  EXPECT_EQ(z.offdiag[1], 2.0);
  EXPECT_EQ(c(3, 3), 1.0);
  EXPECT_EQ(c(1, 3), 0.0);
  EXPECT_EQ(c(3, 1), 0.0);
}

TEST(Tred2Tqli, UpperTriangleMakesNoDifference) {
  for (int n : {2, 3, 5, 17, 60}) {
    Eigen::MatrixXd m = random_symmetric(n, 1000u + static_cast<unsigned>(n));
    Symmetric mirrored, garbage;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        mirrored.m()(i, j) = m(i - 1, j - 1);
        garbage.m()(i, j) = i >= j ? m(i - 1, j - 1) : ((i + j) % 3 == 0 ? NaN : u(gen));
      }
    mirrored.solve(n);
    garbage.solve(n);
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(same_bits(mirrored.diag[i - 1], garbage.diag[i - 1])) << n << ": " << i;
      for (int k = 1; k <= n; ++k)
        EXPECT_TRUE(same_bits(mirrored.m()(k, i), garbage.m()(k, i))) << n << ": " << k << "," << i;
    }
  }
}

TEST(Tred2Tqli, ContentsOfVectorsOnEntryAreNeverRead) {
  const int n = 9;
  Eigen::MatrixXd m = random_symmetric(n, 42u);
  Symmetric x, y;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) x.m()(i, j) = y.m()(i, j) = m(i - 1, j - 1);
  std::fill(y.diag.begin(), y.diag.end(), NaN);
  std::fill(y.offdiag.begin(), y.offdiag.end(), NaN);
  x.solve(n);
  y.solve(n);
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(same_bits(x.diag[i - 1], y.diag[i - 1]));
    for (int k = 1; k <= n; ++k) EXPECT_TRUE(same_bits(x.m()(k, i), y.m()(k, i)));
  }
}

TEST(Tred2Tqli, IdentityForZGivesEigenvectorsOfTheTridiagonal) {
  const int n = 5;
  const double dg[n] = {2.0, -1.0, 3.0, 0.5, 1.0};
  const double od[n] = {0.0, 1.0, 0.25, -2.0, 0.75};  // od[i] = T(i+1, i)
  Symmetric s;
  for (int i = 1; i <= n; ++i) {
    s.m()(i, i) = 1.0;
    s.diag[i - 1] = dg[i - 1];
    s.offdiag[i - 1] = od[i - 1];
  }
  s.offdiag[0] = NaN;  // offdiag(1) is not read
  pcoa::tqli(s.d(), s.e(), n, s.m(), pcoa_test::scratch());
  Eigen::MatrixXd t = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) t(i, i) = dg[i];
  for (int i = 1; i < n; ++i) t(i, i - 1) = t(i - 1, i) = od[i];
  for (int k = 1; k <= n; ++k) {
    Eigen::VectorXd v(n);
    for (int i = 1; i <= n; ++i) v(i - 1) = s.m()(i, k);
    EXPECT_LT((t * v - s.diag[k - 1] * v).lpNorm<Eigen::Infinity>(), 1e-14);
    EXPECT_NEAR(v.norm(), 1.0, 1e-15);
  }
}

// Residuals, orthonormality and agreement with an independent solver.
// The decomposition of m (order n) that s holds after solve(n): A v =
// lambda v column by column, orthonormal columns, and Eigen's spectrum.
void expect_decomposition(const Eigen::MatrixXd& m, Symmetric& s, int n) {
  Eigen::MatrixXd v(n, n);
  Eigen::VectorXd lambda(n);
  for (int k = 1; k <= n; ++k) {
    lambda(k - 1) = s.diag[k - 1];
    for (int i = 1; i <= n; ++i) v(i - 1, k - 1) = s.m()(i, k);
  }
  const double eps = std::numeric_limits<double>::epsilon();
  const double norm = std::max(1.0, m.cwiseAbs().colwise().sum().maxCoeff());
  const double tol = 16.0 * n * eps * norm;

  Eigen::MatrixXd residual = m * v - v * lambda.asDiagonal();
  EXPECT_LT(residual.cwiseAbs().maxCoeff(), tol);
  Eigen::MatrixXd gram = v.transpose() * v - Eigen::MatrixXd::Identity(n, n);
  EXPECT_LT(gram.cwiseAbs().maxCoeff(), 16.0 * n * eps);

  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> oracle(m, Eigen::EigenvaluesOnly);
  ASSERT_EQ(oracle.info(), Eigen::Success);
  std::vector<double> ours(lambda.data(), lambda.data() + n);
  std::sort(ours.begin(), ours.end());
  for (int k = 0; k < n; ++k) EXPECT_NEAR(ours[k], oracle.eigenvalues()(k), tol) << k;
}

TEST(Tred2Tqli, RandomSymmetricMatricesAgreeWithEigen) {
  for (int n : {1, 2, 3, 7, 50, 400}) {
    SCOPED_TRACE(n);
    Eigen::MatrixXd m = random_symmetric(n, 20240u + static_cast<unsigned>(n));
    Symmetric s;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) s.m()(i, j) = m(i - 1, j - 1);
    s.solve(n);
    expect_decomposition(m, s, n);
  }
}

// Replicated objects (each object of a random count table 8 to 40 times),
// on which the QL iteration's own rules never finish: every eigenvalue and
// eigenvector all the same, as Eigen finds them, up to the capacity.
TEST(Tred2Tqli, ReplicatedObjectsAgreeWithEigen) {
  const struct {
    int profiles, copies;
    bool euclidean;
  } sets[] = {{20, 10, true}, {25, 8, false}, {10, 40, true}, {40, 10, true}, {20, 20, false}};
  for (const auto& set : sets) {
    const int n = set.profiles * set.copies;
    SCOPED_TRACE(std::to_string(set.profiles) + " objects " + std::to_string(set.copies) +
                 " times, " + (set.euclidean ? "Euclidean" : "Bray-Curtis"));
    const std::vector<double> y =
        pcoa_test::replicated(pcoa_test::sparse_counts(set.profiles, 12, 40u + n, 0.35, 30.0, 2),
                              set.profiles, 12, set.copies);
    const std::vector<double> c = pcoa_test::centred(
        set.euclidean ? pcoa_test::euclidean(y, n, 12) : pcoa_test::bray_curtis(y, n, 12), n);
    Eigen::MatrixXd m(n, n);
    Symmetric s;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i)
        s.m()(i, j) = m(i - 1, j - 1) = c[(i - 1) + std::size_t(n) * (j - 1)];
    ASSERT_EQ(s.solve(n), pcoa::SolverStatus::converged);
    expect_decomposition(m, s, n);
  }
}

// A Gower-centred matrix of squared Euclidean distances has the constant
// vector as eigenvector with eigenvalue 0 and otherwise non-negative
// eigenvalues: the shape the program hands over.
TEST(Tred2Tqli, GowerCentredEuclideanMatrix) {
  const int n = 30, p = 4;
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  Eigen::MatrixXd x(n, p);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < p; ++k) x(i, k) = u(gen);
  Eigen::MatrixXd a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a(i, j) = -0.5 * (x.row(i) - x.row(j)).squaredNorm();
  Eigen::MatrixXd c = Eigen::MatrixXd::Identity(n, n) - Eigen::MatrixXd::Constant(n, n, 1.0 / n);
  Eigen::MatrixXd g = c * a * c;
  g = 0.5 * (g + g.transpose());
  Symmetric s;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) s.m()(i, j) = g(i - 1, j - 1);
  s.solve(n);
  std::vector<double> ev(s.diag.begin(), s.diag.begin() + n);
  std::sort(ev.begin(), ev.end());
  const double scale = ev.back();
  int positive = 0;
  for (double e : ev) {
    EXPECT_GT(e, -1e-12 * scale);
    if (e > 1e-10 * scale) ++positive;
  }
  EXPECT_EQ(positive, p);
}

// The bits of the results on fixed inputs.  The fingerprints were taken
// from a straightforward transcription of the algorithm's operation sequence
// and agree with a second, independent transcription of it; any
// change in the order or the grouping of the operations (a contraction into
// fused multiply-adds, a reassociated sum, another form of twice or of a
// square) changes them.  A faster version must keep them.
TEST(Tred2Tqli, ResultsAreReproducibleToTheBit) {
  struct Case {
    int n;
    std::uint64_t fingerprint;
  };
  const Case cases[] = {
      {5, 0xba817d9113ad5c5fULL}, {40, 0xc0855d2ecc7cf51cULL}, {200, 0x6bd467554a04bfb9ULL}};
  for (const Case& c : cases) {
    Random gen(12345u + static_cast<unsigned>(c.n));
    Symmetric s;
    for (int j = 1; j <= c.n; ++j)
      for (int i = j; i <= c.n; ++i) s.m()(i, j) = s.m()(j, i) = 2.0 * gen.uniform() - 1.0;
    s.solve(c.n);
    Fingerprint f;
    for (int k = 1; k <= c.n; ++k) f.add(s.diag[k - 1]);
    for (int k = 1; k <= c.n; ++k)
      for (int i = 1; i <= c.n; ++i) f.add(s.m()(i, k));
    EXPECT_EQ(f.h, c.fingerprint) << c.n << ": 0x" << std::hex << f.h;
  }
}

// Tridiagonal matrices of subnormal numbers, in units of the smallest
// subnormal 2^-1074.  Subnormal arithmetic is exact in addition and so
// coarse in products and quotients that the QL iteration crawls: the first
// needs exactly 50 iterations on one eigenvalue (counted with an independent
// transcription of the algorithm), the second 51, the third never converges.
constexpr double TINY = 0x1.0p-1074;
struct Tridiagonal {
  int n;
  double diag[5];
  double offdiag[5];  // offdiag[i] = T(i+1, i); offdiag[0] is not read
};
constexpr Tridiagonal FIFTY_ITERATIONS = {3, {-2654, -7240, 6035}, {0, -2991, 877}};
constexpr Tridiagonal FIFTY_ONE_ITERATIONS = {
    5, {-935, -635, -807, -326, 928}, {0, -63, 305, 913, -996}};
constexpr Tridiagonal NEVER_CONVERGES = {3, {-847, -545, -362}, {0, 560, -123}};

pcoa::SolverStatus run_tqli(const Tridiagonal& t, Symmetric& s) {
  for (int i = 1; i <= t.n; ++i) {
    s.diag[i - 1] = t.diag[i - 1] * TINY;
    s.offdiag[i - 1] = t.offdiag[i - 1] * TINY;
    s.m()(i, i) = 1.0;
  }
  return pcoa::tqli(s.d(), s.e(), t.n, s.m(), pcoa_test::scratch());
}

TEST(Tred2Tqli, FiftyIterationsAreAllowed) {
  Symmetric s;
  ASSERT_EQ(run_tqli(FIFTY_ITERATIONS, s), pcoa::SolverStatus::converged);
  // The results of the 50 iterations, from the independent transcription;
  // the exact eigenvalues are about -1198.8, -8757.7 and 6097.4 units.
  EXPECT_EQ(s.diag[0], -1199 * TINY);
  EXPECT_EQ(s.diag[1], -8759 * TINY);
  EXPECT_EQ(s.diag[2], 6099 * TINY);
  const double z[3][3] = {{0x1.cbc6297e3164cp-1, 0x1.c1dfb7693bfc8p-2, -0x1.8e9ee092dbc24p-6},
                          {-0x1.bf4048d8ae2a5p-2, 0x1.cb1f58c5cc4a2p-1, 0x1.25164c3c07946p-4},
                          {0x1.b440091655cbfp-5, -0x1.b7546906cee30p-5, 0x1.fe891f901c4ecp-1}};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.m()(i, k), z[i - 1][k - 1]) << i << "," << k;
}

// Past its own 50 iterations an eigenvalue goes on while the decomposition
// is within its budget.  The results, from the independent transcription,
// lie within 3 units of the exact eigenvalues, about -947.3, -655.8, -28.2,
// -1715.4 and 1571.7 units.
TEST(Tred2Tqli, FiftyOneIterationsGoOn) {
  Symmetric s;
  ASSERT_EQ(run_tqli(FIFTY_ONE_ITERATIONS, s), pcoa::SolverStatus::converged);
  const double diag[5] = {-947, -657, -28, -1713, 1570};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.diag[k], diag[k] * TINY) << k;
}

TEST(Tred2Tqli, AnIterationWithoutEndReportsNoConvergenceWhenTheBudgetIsSpent) {
  Symmetric s;
  EXPECT_EQ(run_tqli(NEVER_CONVERGES, s), pcoa::SolverStatus::no_convergence);
}

TEST(Tred2Tqli, NaNNeverSplitsOffAndReportsNoConvergence) {
  Symmetric s;
  MatrixView a = s.m();
  a(1, 1) = 1.0;
  a(2, 1) = 2.0;
  a(2, 2) = NaN;
  a(3, 1) = 0.5;
  a(3, 2) = 1.0;
  a(3, 3) = 3.0;
  EXPECT_EQ(s.solve(3), pcoa::SolverStatus::no_convergence);
}

TEST(Tred2Tqli, NaNOnTheTridiagonalReportsNoConvergence) {
  Symmetric s;
  s.m()(1, 1) = 1.0;
  s.m()(2, 2) = 1.0;
  s.diag[0] = NaN;
  s.diag[1] = 1.0;
  s.offdiag[1] = 1.0;
  EXPECT_EQ(pcoa::tqli(s.d(), s.e(), 2, s.m(), pcoa_test::scratch()),
            pcoa::SolverStatus::no_convergence);
}

TEST(Tred2Tqli, ScratchTooSmallChangesNothing) {
  Symmetric s;
  for (int i = 1; i <= 5; ++i)
    for (int k = 1; k <= i; ++k) s.m()(i, k) = 1.0 / (i + k);
  const std::vector<double> before = s.a;
  alignas(64) std::byte small[64];
  EXPECT_EQ(pcoa::tred2(s.m(), 5, s.d(), s.e(), pcoa::Scratch{small, sizeof small}),
            pcoa::SolverStatus::scratch_too_small);
  EXPECT_EQ(pcoa::tqli(s.d(), s.e(), 5, s.m(), pcoa::Scratch{small, sizeof small}),
            pcoa::SolverStatus::scratch_too_small);
  EXPECT_EQ(s.a, before);
}

}  // namespace
