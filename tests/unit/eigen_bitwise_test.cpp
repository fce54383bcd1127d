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

#include "eigen/general.hpp"
#include "eigen/simd.hpp"
#include "eigen/symmetric.hpp"
#include "reference/reference_eigen.hpp"
#include "support/counts.hpp"
#include "support/scratch.hpp"
#include "core/matrix.hpp"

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

// Gower's double centring of the n x n matrix a (column order, ld n), with
// column means in both places, as the program does it.
void gower(std::vector<double>& a, int n) {
  std::vector<double> s(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < n; ++r) s[i] = s[i] + a[r + static_cast<std::size_t>(n) * i];
  const double dn = n;
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    total = total + s[i];
    s[i] = s[i] / dn;
  }
  const double g = (total / dn) / dn;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j) {
      double& x = a[j + static_cast<std::size_t>(n) * k];
      x = ((x - s[j]) - s[k]) + g;
    }
}

// The Gower-centred matrix of A = [-0.5 d²] for Bray-Curtis distances.
std::vector<double> centred(int n, std::uint64_t seed) {
  std::vector<double> a = bray_curtis(n, seed);
  for (double& x : a) x = -(0.5 * x * x);
  for (int i = 0; i < n; ++i) a[i + static_cast<std::size_t>(n) * i] = 0.0;
  gower(a, n);
  return a;
}

// The Special matrix [[0, delta1], [-I, delta2]] of order 2n, delta1 = 2·the
// centred matrix, delta2 = -4·Gower(-0.5 d), into s.
void special(Matrix& s, int n, std::uint64_t seed) {
  const std::vector<double> d = bray_curtis(n, seed);
  const std::vector<double> c1 = centred(n, seed);
  std::vector<double> c2(d.size());
  for (std::size_t k = 0; k < d.size(); ++k) c2[k] = -(d[k] * 0.5);
  gower(c2, n);
  for (int j = 1; j <= 2 * n; ++j)
    for (int i = 1; i <= 2 * n; ++i) s(i, j) = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const double x = c1[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
      s(i, n + j) = x + x;
      s(n + i, n + j) = -(c2[(i - 1) + static_cast<std::size_t>(n) * (j - 1)] * 4.0);
    }
  for (int i = 1; i <= n; ++i) s(n + i, i) = -1.0;
}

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
  EXPECT_EQ(pcoa::reference::tqli(VectorView{d_ref.data()}, VectorView{e_ref.data()}, c.n,
                                  ref.view()),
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
  EXPECT_EQ(
      pcoa::reference::hqr(ref.view(), c.n, VectorView{wr_ref.data()}, VectorView{wi_ref.data()}),
      c.converges);
  for (Isa isa : forms()) {
    SCOPED_TRACE(c.name + ", " + name(isa));
    pcoa::simd::set_isa_for_testing(isa);
    Matrix a = copy_of(input);
    if (c.balance) pcoa::balanc(a.view(), c.n);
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

}  // namespace
