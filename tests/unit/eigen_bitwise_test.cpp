// The eigen-solvers of the program against their straightforward
// transcriptions (tests/reference): the same bits in every result, for
// random, Gower-centred and Special matrices at many orders, in both
// instruction-set forms of the kernels, and for the inputs on which a
// reordered loop could take another path: zero pivots, rows that take no
// part, a multiplier that underflows to zero, signed zeros, infinities and
// NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/matrix.hpp"
#include "eigen/general.hpp"
#include "eigen/simd.hpp"
#include "eigen/symmetric.hpp"
#include "reference/reference_eigen.hpp"
#include "support/builders.hpp"
#include "support/counts.hpp"
#include "support/scratch.hpp"

namespace {

using pcoa::MatrixView;
using pcoa::VectorView;
using pcoa::simd::Isa;
using pcoa_test::Random;

// A NaN made by arithmetic, like the NaNs the kernels make.
double made_nan() {
  volatile double zero = 0.0;
  return zero / zero;
}
const double NaN = made_nan();

// The same bits, except that any NaN matches any NaN: when both operands of
// an operation are NaN, which one it passes on (and so the sign of the NaN,
// which a negation flips) is the processor's choice, and the compiler may
// swap the operands of a product or a sum.  The listing shows every NaN the
// same way, as asterisks.
bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}
constexpr double INF = std::numeric_limits<double>::infinity();

// An n x n matrix in column order with leading dimension ld, its first
// element `shift` doubles after a 64-byte boundary (the program's arrays
// start on one).
struct Matrix {
  int n, ld;
  std::vector<double> store;
  double* base;

  Matrix(int order, int lead, int shift = 0) : n(order), ld(lead) {
    store.assign(static_cast<std::size_t>(ld) * (n + 1) + 16, 0.0);
    auto address = reinterpret_cast<std::uintptr_t>(store.data());
    base = store.data() + ((64 - address % 64) % 64) / sizeof(double) + shift;
  }
  MatrixView view() { return MatrixView{base, ld}; }
  double& operator()(int i, int j) { return view()(i, j); }
};

// A copy with its own storage, at the same place from the 64-byte boundary.
Matrix copy_of(const Matrix& m) {
  Matrix c(m.n, m.ld);
  c.store = m.store;
  c.base = c.store.data() + (m.base - m.store.data());
  return c;
}

// The same bits in the leading n x n blocks, or the first difference.
::testing::AssertionResult same_block(Matrix& x, Matrix& y, const char* what) {
  for (int j = 1; j <= x.n; ++j)
    for (int i = 1; i <= x.n; ++i) {
      const double a = x(i, j), b = y(i, j);
      if (!same(a, b)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s(%d,%d): %a against %a", what, i, j, a, b);
        return ::testing::AssertionFailure() << text;
      }
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_vector(const std::vector<double>& x, const std::vector<double>& y,
                                       int n, const char* what) {
  for (int i = 0; i < n; ++i) {
    if (!same(x[i], y[i])) {
      char text[160];
      std::snprintf(text, sizeof text, "%s(%d): %a against %a", what, i + 1, x[i], y[i]);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The forms to check: the portable one always, the AVX2 one where the
// processor has it.  The choice of the processor is restored afterwards.
std::vector<Isa> forms() {
  const Isa native = pcoa::simd::isa();
  std::vector<Isa> all{Isa::portable};
  if (native == Isa::avx2) all.push_back(Isa::avx2);
  return all;
}
struct FormGuard {
  Isa native = pcoa::simd::isa();
  ~FormGuard() { pcoa::simd::set_isa_for_testing(native); }
};
const char* name(Isa isa) { return isa == Isa::avx2 ? "avx2" : "portable"; }

// Bray-Curtis distances between n objects of sparse random counts.
std::vector<double> bray_curtis(int n, std::uint64_t seed) {
  return pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, 12, seed, 0.35, 30.0, 2), n, 12);
}

// The Gower-centred matrix of A = [-0.5 d²] for Bray-Curtis distances.
std::vector<double> centred(int n, std::uint64_t seed) {
  return pcoa_test::centred(bray_curtis(n, seed), n);
}

// The Special matrix of order 2n for the distances d, into s.
void special(Matrix& s, int n, const std::vector<double>& d) {
  const std::vector<double> m = pcoa_test::special(d, n);
  for (int j = 1; j <= 2 * n; ++j)
    for (int i = 1; i <= 2 * n; ++i)
      s(i, j) = m[(i - 1) + 2 * static_cast<std::size_t>(n) * (j - 1)];
}
// The same for Bray-Curtis distances.
void special(Matrix& s, int n, std::uint64_t seed) { special(s, n, bray_curtis(n, seed)); }

// ---- symmetric ------------------------------------------------------------------

struct SymmetricCase {
  std::string name;
  int n, ld, shift;
  std::function<void(Matrix&)> fill;  // fills the lower triangle and diagonal
  bool converges = true;              // false: tqli reports no convergence
};

void fill_random_symmetric(Matrix& a, std::uint64_t seed, double zeros) {
  Random gen(seed);
  for (int j = 1; j <= a.n; ++j)
    for (int i = j; i <= a.n; ++i)
      a(i, j) = gen.uniform() < zeros ? 0.0 : 2.0 * gen.uniform() - 1.0;
}

// Runs tred2 and tqli, transcription and program, on the same input, with
// NaN above the diagonal, which neither may read.
void check_symmetric(const SymmetricCase& c) {
  FormGuard guard;
  Matrix input(c.n, c.ld, c.shift);
  c.fill(input);
  for (int j = 2; j <= c.n; ++j)
    for (int i = 1; i < j; ++i) input(i, j) = NaN;
  Matrix ref = copy_of(input);
  std::vector<double> d_ref(c.n + 1), e_ref(c.n + 1);
  pcoa::reference::tred2(ref.view(), c.n, VectorView{d_ref.data()}, VectorView{e_ref.data()});
  Matrix q_ref = copy_of(ref);
  const std::vector<double> dq_ref = d_ref, eq_ref = e_ref;
  EXPECT_EQ(
      pcoa::reference::tqli(VectorView{d_ref.data()}, VectorView{e_ref.data()}, c.n, ref.view()),
      c.converges);
  for (Isa isa : forms()) {
    SCOPED_TRACE(c.name + ", " + name(isa));
    pcoa::simd::set_isa_for_testing(isa);
    Matrix a = copy_of(input);
    std::vector<double> d(c.n + 1), e(c.n + 1);
    pcoa::tred2(a.view(), c.n, VectorView{d.data()}, VectorView{e.data()}, pcoa_test::scratch());
    EXPECT_TRUE(same_block(a, q_ref, "Q"));
    EXPECT_TRUE(same_vector(d, dq_ref, c.n, "diag"));
    EXPECT_TRUE(same_vector(e, eq_ref, c.n, "offdiag"));
    const pcoa::SolverStatus solved =
        pcoa::tqli(VectorView{d.data()}, VectorView{e.data()}, c.n, a.view(), pcoa_test::scratch());
    EXPECT_EQ(solved == pcoa::SolverStatus::converged, c.converges);
    if (!c.converges) continue;
    EXPECT_TRUE(same_block(a, ref, "z"));
    EXPECT_TRUE(same_vector(d, d_ref, c.n, "eigenvalue"));
  }
}

TEST(EigenBitwise, SymmetricSolverMatchesTheTranscription) {
  std::vector<SymmetricCase> cases;
  // Orders around the block sizes of the kernels, packed tight and with an
  // odd leading dimension that leaves no column aligned.
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 201}) {
    cases.push_back({"random " + std::to_string(n), n, n, 0,
                     [n](Matrix& a) { fill_random_symmetric(a, 100u + n, 0.0); }});
    cases.push_back({"random odd ld " + std::to_string(n), n, n + 3, 1,
                     [n](Matrix& a) { fill_random_symmetric(a, 200u + n, 0.0); }});
  }
  // The program's input at the program's leading dimension, up to capacity.
  for (int n : {5, 50, 200, 400}) {
    cases.push_back({"Gower-centred " + std::to_string(n), n, 400, 0, [n](Matrix& a) {
                       const std::vector<double> c = centred(n, 300u + n);
                       for (int j = 1; j <= n; ++j)
                         for (int i = j; i <= n; ++i)
                           a(i, j) = c[(i - 1) + std::size_t(n) * (j - 1)];
                     }});
  }
  // Rows with nothing left of the diagonal make no reflection; a sparse
  // matrix makes some and skips others.
  cases.push_back({"diagonal", 12, 12, 0, [](Matrix& a) {
                     for (int i = 1; i <= 12; ++i) a(i, i) = (i % 3) - 1.5;
                   }});
  cases.push_back({"zero rows inside", 40, 41, 0, [](Matrix& a) {
                     fill_random_symmetric(a, 7u, 0.0);
                     for (int i : {9, 10, 23, 40})
                       for (int k = 1; k < i; ++k) a(i, k) = 0.0;
                   }});
  cases.push_back({"sparse", 70, 70, 0, [](Matrix& a) { fill_random_symmetric(a, 8u, 0.8); }});
  cases.push_back({"all zero", 20, 20, 0, [](Matrix&) {}});
  cases.push_back({"signed zeros", 24, 24, 0, [](Matrix& a) {
                     fill_random_symmetric(a, 9u, 0.5);
                     for (int j = 1; j <= 24; ++j)
                       for (int i = j; i <= 24; ++i)
                         if (a(i, j) == 0.0 && (i + j) % 2 == 0) a(i, j) = -0.0;
                   }});
  // Tiny values whose products fall below the normal range.
  cases.push_back({"tiny", 30, 30, 0, [](Matrix& a) {
                     fill_random_symmetric(a, 10u, 0.0);
                     for (int j = 1; j <= 30; ++j)
                       for (int i = j; i <= 30; ++i) a(i, j) *= 0x1.0p-1000;
                   }});
  // Infinities and NaN spread through the reduction; the QL iteration then
  // never converges, so only tred2's results are compared.
  cases.push_back({"infinity", 20, 20, 0,
                   [](Matrix& a) {
                     fill_random_symmetric(a, 11u, 0.0);
                     a(13, 4) = INF;
                   },
                   false});
  cases.push_back({"NaN", 20, 20, 0,
                   [](Matrix& a) {
                     fill_random_symmetric(a, 12u, 0.0);
                     a(17, 17) = NaN;
                   },
                   false});
  for (const SymmetricCase& c : cases) check_symmetric(c);
}

// ---- general ----------------------------------------------------------------------

struct GeneralCase {
  std::string name;
  int n, ld;
  std::function<void(Matrix&)> fill;
  bool converges = true;  // false: hqr reports no convergence
  bool balance = true;    // false: start with elmhes (balanc never ends on an
                          // infinity off the diagonal of a finite row)
  int past = 0;           // one eigenvalue or pair must take more iterations
};

void fill_random(Matrix& a, std::uint64_t seed, double zeros) {
  Random gen(seed);
  for (int j = 1; j <= a.n; ++j)
    for (int i = 1; i <= a.n; ++i)
      a(i, j) = gen.uniform() < zeros ? 0.0 : 2.0 * gen.uniform() - 1.0;
}

void check_general(const GeneralCase& c) {
  FormGuard guard;
  Matrix input(c.n, c.ld);
  c.fill(input);
  Matrix ref = copy_of(input);
  if (c.balance) pcoa::reference::balanc(ref.view(), c.n);
  Matrix balanced = copy_of(ref);
  pcoa::reference::elmhes(ref.view(), c.n);
  Matrix hessenberg = copy_of(ref);
  std::vector<double> wr_ref(c.n + 1), wi_ref(c.n + 1);
  pcoa::reference::Iterations spent;
  EXPECT_EQ(pcoa::reference::hqr(ref.view(), c.n, VectorView{wr_ref.data()},
                                 VectorView{wi_ref.data()}, &spent),
            c.converges);
  if (c.converges && c.past > 0) {
    EXPECT_GT(spent.most, c.past) << c.name;
  }
  for (Isa isa : forms()) {
    SCOPED_TRACE(c.name + ", " + name(isa));
    pcoa::simd::set_isa_for_testing(isa);
    Matrix a = copy_of(input);
    if (c.balance) pcoa::balanc(a.view(), c.n, pcoa_test::scratch());
    EXPECT_TRUE(same_block(a, balanced, "balanced"));
    pcoa::elmhes(a.view(), c.n);
    EXPECT_TRUE(same_block(a, hessenberg, "Hessenberg"));
    std::vector<double> wr(c.n + 1), wi(c.n + 1);
    const pcoa::SolverStatus solved = pcoa::hqr(a.view(), c.n, VectorView{wr.data()},
                                                VectorView{wi.data()}, pcoa_test::scratch());
    EXPECT_EQ(solved == pcoa::SolverStatus::converged, c.converges);
    if (!c.converges) continue;
    EXPECT_TRUE(same_vector(wr, wr_ref, c.n, "wr"));
    EXPECT_TRUE(same_vector(wi, wi_ref, c.n, "wi"));
  }
}

TEST(EigenBitwise, GeneralSolverMatchesTheTranscription) {
  std::vector<GeneralCase> cases;
  for (int n : {1, 2, 3, 4, 7, 16, 33, 64, 200}) {
    cases.push_back({"random " + std::to_string(n), n, n + 1,
                     [n](Matrix& a) { fill_random(a, 400u + n, 0.0); }});
  }
  // Zeros in the pivot columns: rows that take no part in a step.
  for (int n : {9, 50, 120}) {
    cases.push_back(
        {"sparse " + std::to_string(n), n, n, [n](Matrix& a) { fill_random(a, 500u + n, 0.6); }});
  }
  // The Special matrices the program builds, at its leading dimension.
  for (int n : {1, 3, 32, 100, 200, 400}) {
    cases.push_back({"Special " + std::to_string(2 * n), 2 * n, 800,
                     [n](Matrix& a) { special(a, n, 600u + n); }});
  }
  cases.push_back({"upper triangular", 10, 10, [](Matrix& a) {
                     fill_random(a, 13u, 0.0);
                     for (int j = 1; j <= 10; ++j)
                       for (int i = j + 1; i <= 10; ++i) a(i, j) = 0.0;
                   }});
  // Needs the exceptional shifts.
  cases.push_back({"cyclic permutation", 3, 3, [](Matrix& a) {
                     a(2, 1) = 1.0;
                     a(3, 2) = 1.0;
                     a(1, 3) = 1.0;
                   }});
  // A column that is zero below the diagonal: no pivot, no elimination.
  cases.push_back({"zero pivot column", 12, 12, [](Matrix& a) {
                     fill_random(a, 14u, 0.0);
                     for (int i = 5; i <= 12; ++i) a(i, 4) = 0.0;
                   }});
  // Rows whose entry in the pivot column is -0 take no part: where the pivot
  // row holds an infinity, a row taking part would turn into NaN.
  cases.push_back({"signed zeros with an infinity", 8, 8,
                   [](Matrix& a) {
                     fill_random(a, 15u, 0.0);
                     for (int i = 3; i <= 8; ++i) a(i, 1) = (i % 2) ? -0.0 : 0.0;
                     a(2, 1) = 4.0;
                     a(2, 5) = INF;
                   },
                   false, false});
  cases.push_back({"NaN", 16, 16,
                   [](Matrix& a) {
                     fill_random(a, 16u, 0.0);
                     a(9, 3) = NaN;
                   },
                   false});
  for (const GeneralCase& c : cases) check_general(c);
}

// Which rows take part in step 2 of the reduction of a 3 x 3 matrix with
// a(2,1) = 1e300 and a(2,3) infinite.  With a(3,1) = 1e-300 the multiplier
// underflows to 0, but a(3,1) is not 0, so row 3 takes part: a(3,3) -
// 0·a(2,3) is NaN.  With a(3,1) = -0, row 3 keeps its value.  The program
// does the first step in the original order, the second with its masks.
TEST(EigenBitwise, ElmhesRowsTakePartByTheirEntryNotTheirMultiplier) {
  FormGuard guard;
  struct Case {
    double a31;
    bool takes_part;
  };
  for (const Case& c : {Case{1e-300, true}, Case{-0.0, false}}) {
    SCOPED_TRACE(c.a31);
    Matrix input(3, 3);
    fill_random(input, 17u, 0.0);
    input(2, 1) = 1e300;
    input(3, 1) = c.a31;
    input(2, 3) = INF;
    Matrix ref = copy_of(input);
    pcoa::reference::elmhes(ref.view(), 3);
    ASSERT_EQ(std::isnan(ref(3, 3)), c.takes_part);
    for (Isa isa : forms()) {
      SCOPED_TRACE(name(isa));
      pcoa::simd::set_isa_for_testing(isa);
      Matrix a = copy_of(input);
      pcoa::elmhes(a.view(), 3);
      EXPECT_TRUE(same_block(a, ref, "Hessenberg"));
    }
  }
}

// ---- past the iterations an eigenvalue has of its own ------------------------------

// Bray-Curtis distances of m sites of random counts followed by copies of k
// of them (site 7c mod m for copy c): duplicated objects, each at distance 0
// from its original.
std::vector<double> duplicated_sites(int m, int k, std::uint64_t seed) {
  const int p = 12;
  std::vector<double> y = pcoa_test::sparse_counts(m, p, seed, 0.35, 30.0, 2);
  for (int c = 0; c < k; ++c)
    for (int v = 0; v < p; ++v) y.push_back(y[static_cast<std::size_t>(c * 7 % m) * p + v]);
  return pcoa_test::bray_curtis(y, m + k, p);
}

// The objects of a distance table of order m, given by rows, repeated as
// the list says, into the n x n column-order distances.
std::vector<double> repeated_objects(const std::vector<std::vector<double>>& d,
                                     const std::vector<int>& objects) {
  const std::size_t n = objects.size();
  std::vector<double> out(n * n);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) out[i + n * j] = d[objects[i]][objects[j]];
  return out;
}

// The five objects of the whole-run cases.
const std::vector<std::vector<double>> FIVE = {{0.0, 0.3, 0.7, 0.9, 0.6},
                                               {0.3, 0.0, 0.5, 0.8, 0.9},
                                               {0.7, 0.5, 0.0, 0.2, 0.75},
                                               {0.9, 0.8, 0.2, 0.0, 0.5},
                                               {0.6, 0.9, 0.75, 0.5, 0.0}};

// Hessenberg and tridiagonal matrices of subnormal numbers, in units of the
// smallest subnormal 2^-1074: the coarse arithmetic makes the iterations
// crawl.
constexpr double TINY = 0x1.0p-1074;

void fill_subnormal(Matrix& a, const std::vector<double>& rows) {
  for (int i = 1; i <= a.n; ++i)
    for (int j = 1; j <= a.n; ++j) a(i, j) = rows[(i - 1) * a.n + (j - 1)] * TINY;
}

// The Special matrices of data the QR iteration converges on only past the
// 30 iterations an eigenvalue or pair has of its own, and a subnormal
// Hessenberg matrix that needs the exceptional shift of the 30th iteration:
// the same bits as the transcription, which counts the iterations.
TEST(EigenBitwise, GeneralSolverPastThirtyIterationsMatchesTheTranscription) {
  std::vector<GeneralCase> cases;
  const struct {
    int m, k;
    std::uint64_t seed;
  } sites[] = {{20, 2, 2}, {40, 3, 1}, {150, 10, 2}};
  for (const auto& c : sites) {
    const int n = c.m + c.k;
    cases.push_back({"Special of duplicated sites " + std::to_string(2 * n), 2 * n, 800,
                     [c, n](Matrix& a) { special(a, n, duplicated_sites(c.m, c.k, c.seed)); }, true,
                     true, 30});
  }
  // Objects 1, 3 and 5 twice; four groups of three identical objects.
  cases.push_back({"Special of five objects, three twice", 16, 800,
                   [](Matrix& a) {
                     special(a, 8, repeated_objects(FIVE, {0, 1, 2, 3, 4, 0, 2, 4}));
                   },
                   true, true, 30});
  cases.push_back({"Special of identical groups", 24, 800,
                   [](Matrix& a) {
                     special(a, 12, repeated_objects(FIVE, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
                   },
                   true, true, 30});
  cases.push_back({"subnormal Hessenberg", 3, 3,
                   [](Matrix& a) {
                     fill_subnormal(a, {64, -34, 58, 67, 64, 89, 0, 51, -64});
                   },
                   true, false, 30});
  for (const GeneralCase& c : cases) check_general(c);
}

// The Gower-centred matrix of `profiles` objects of sparse random counts,
// each repeated `copies` times, by Euclidean or Bray-Curtis distances.  Its
// null space takes all but `profiles` dimensions, and tred2 leaves a
// tridiagonal whose upper rows grade down to subnormal and zero elements.
std::vector<double> replicated_centred(int profiles, int copies, bool euclidean,
                                       std::uint64_t seed) {
  const int p = 12;
  const int n = profiles * copies;
  const std::vector<double> y = pcoa_test::replicated(
      pcoa_test::sparse_counts(profiles, p, seed, 0.35, 30.0, 2), profiles, p, copies);
  return pcoa_test::centred(
      euclidean ? pcoa_test::euclidean(y, n, p) : pcoa_test::bray_curtis(y, n, p), n);
}

// Replicated objects, on which the QL iteration's own rules never finish
// (a bulge vanishes and 0/0 would follow, or an eigenvalue's 50 iterations
// pass with its off-diagonal element subnormal between zero diagonal
// elements): the rescue finishes them, and the program takes the same
// path as the transcription, bit for bit, in both forms.  Each case is
// known to take one way into the rescue, so both are checked; at 400
// objects (the capacity) and 200 the records and the rows rotated at once
// both see the ended sweeps.
TEST(EigenBitwise, SymmetricSolverOnReplicatedObjectsMatchesTheTranscription) {
  const struct {
    const char* name;
    int profiles, copies;
    bool euclidean, vanishes;
  } sets[] = {{"Euclidean, 20 objects 10 times", 20, 10, true, false},
              {"Bray-Curtis, 25 objects 8 times", 25, 8, false, true},
              {"Euclidean, 10 objects 40 times", 10, 40, true, false},
              {"Euclidean, 40 objects 10 times", 40, 10, true, true}};
  for (const auto& set : sets) {
    const int n = set.profiles * set.copies;
    const std::vector<double> c =
        replicated_centred(set.profiles, set.copies, set.euclidean, 40u + n);
    std::vector<double> a = c, d(n + 1), e(n + 1);
    MatrixView q{a.data(), n};
    pcoa::reference::tred2(q, n, VectorView{d.data()}, VectorView{e.data()});
    pcoa::reference::Iterations spent;
    ASSERT_TRUE(pcoa::reference::tqli(VectorView{d.data()}, VectorView{e.data()}, n, q, &spent))
        << set.name;
    EXPECT_TRUE(spent.rescued) << set.name;
    EXPECT_EQ(spent.vanished > 0, set.vanishes) << set.name;
    EXPECT_EQ(spent.most >= 50, !set.vanishes) << set.name;
    check_symmetric({set.name, n, 400, 0, [&c, n](Matrix& m) {
                       for (int j = 1; j <= n; ++j)
                         for (int i = j; i <= n; ++i)
                           m(i, j) = c[(i - 1) + std::size_t(n) * (j - 1)];
                     }});
  }
}

// tqli on a tridiagonal matrix (z the identity), transcription and program.
struct Tridiagonal {
  std::string name;
  std::vector<double> diag, offdiag;  // offdiag[i] = T(i+1, i); offdiag[0] is not read
};

// A tridiagonal matrix that needs more than the 50 iterations an eigenvalue
// has of its own: the same bits as the transcription, which counts them.
TEST(EigenBitwise, SymmetricSolverPastFiftyIterationsMatchesTheTranscription) {
  FormGuard guard;
  const Tridiagonal t{"subnormal", {-935, -635, -807, -326, 928}, {0, -63, 305, 913, -996}};
  const int n = static_cast<int>(t.diag.size());
  std::vector<double> d0(n), e0(n);
  for (int i = 0; i < n; ++i) {
    d0[i] = t.diag[i] * TINY;
    e0[i] = t.offdiag[i] * TINY;
  }
  Matrix ref(n, n);
  for (int i = 1; i <= n; ++i) ref(i, i) = 1.0;
  Matrix identity = copy_of(ref);
  std::vector<double> d_ref = d0, e_ref = e0;
  pcoa::reference::Iterations spent;
  ASSERT_TRUE(pcoa::reference::tqli(VectorView{d_ref.data()}, VectorView{e_ref.data()}, n,
                                    ref.view(), &spent));
  EXPECT_GT(spent.most, 50);
  for (Isa isa : forms()) {
    SCOPED_TRACE(t.name + ", " + name(isa));
    pcoa::simd::set_isa_for_testing(isa);
    Matrix z = copy_of(identity);
    std::vector<double> d = d0, e = e0;
    EXPECT_EQ(
        pcoa::tqli(VectorView{d.data()}, VectorView{e.data()}, n, z.view(), pcoa_test::scratch()),
        pcoa::SolverStatus::converged);
    EXPECT_TRUE(same_block(z, ref, "z"));
    EXPECT_TRUE(same_vector(d, d_ref, n, "eigenvalue"));
  }
}

// Subnormal matrices on which the iteration never converges, and whose
// state differs from one iteration to the next: the transcription gives up
// when the whole reduction has spent its budget, 30 iterations for each row
// and at least 300 for hqr, 30 for each row for tqli, and the program gives
// up at the same iteration, leaving the same bits.
TEST(EigenBitwise, SolversStopWhereTheTranscriptionSpendsItsBudget) {
  FormGuard form;
  {
    const std::vector<double> h = {6,  -60, 38, -42, -36, -71, 37, 56, 66, -17, 0,   -96, -93,
                                   50, 24,  0,  0,   97,  32,  49, 0,  0,  0,   -40, -43};
    const int n = 5;
    Matrix ref(n, n);
    fill_subnormal(ref, h);
    Matrix input = copy_of(ref);
    std::vector<double> wr_ref(n, 7.0), wi_ref(n, 7.0);
    pcoa::reference::Iterations spent;
    ASSERT_FALSE(pcoa::reference::hqr(ref.view(), n, VectorView{wr_ref.data()},
                                      VectorView{wi_ref.data()}, &spent));
    EXPECT_EQ(spent.total, 300);
    for (Isa isa : forms()) {
      SCOPED_TRACE(std::string("hqr, ") + name(isa));
      pcoa::simd::set_isa_for_testing(isa);
      Matrix a = copy_of(input);
      std::vector<double> wr(n, 7.0), wi(n, 7.0);
      EXPECT_EQ(pcoa::hqr(a.view(), n, VectorView{wr.data()}, VectorView{wi.data()},
                          pcoa_test::scratch()),
                pcoa::SolverStatus::no_convergence);
      EXPECT_TRUE(same_block(a, ref, "a"));
      EXPECT_TRUE(same_vector(wr, wr_ref, n, "wr"));
      EXPECT_TRUE(same_vector(wi, wi_ref, n, "wi"));
    }
  }
  {
    const std::vector<double> d0 = {-847 * TINY, -545 * TINY, -362 * TINY};
    const std::vector<double> e0 = {0.0, 560 * TINY, -123 * TINY};
    const int n = 3;
    Matrix ref(n, n);
    for (int i = 1; i <= n; ++i) ref(i, i) = 1.0;
    Matrix identity = copy_of(ref);
    std::vector<double> d_ref = d0, e_ref = e0;
    pcoa::reference::Iterations spent;
    ASSERT_FALSE(pcoa::reference::tqli(VectorView{d_ref.data()}, VectorView{e_ref.data()}, n,
                                       ref.view(), &spent));
    EXPECT_EQ(spent.total, 90);
    for (Isa isa : forms()) {
      SCOPED_TRACE(std::string("tqli, ") + name(isa));
      pcoa::simd::set_isa_for_testing(isa);
      Matrix z = copy_of(identity);
      std::vector<double> d = d0, e = e0;
      EXPECT_EQ(
          pcoa::tqli(VectorView{d.data()}, VectorView{e.data()}, n, z.view(), pcoa_test::scratch()),
          pcoa::SolverStatus::no_convergence);
      EXPECT_TRUE(same_block(z, ref, "z"));
      EXPECT_TRUE(same_vector(d, d_ref, n, "diag"));
    }
  }
}

}  // namespace
