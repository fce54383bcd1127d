// Distance coefficients from a raw data table: the worked examples, the
// degenerate pairs, the Bray-Curtis threshold, the errors on undefined
// profiles, the shape of the result and a cross-check on a table of
// realistic size against a separate computation.
#include <sys/mman.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/distance.hpp"
#include "run/codes.hpp"

namespace {

using pcoa::MatrixView;
using pcoa::VectorView;

using pcoa::DomainError;

constexpr double NOT_WRITTEN = -777.0;

// A raw table and the result storage of one call.  The table and the distance matrix get different
// leading dimensions, both larger than needed, so that a mixed-up or
// assumed dimension shows.
class Problem {
 public:
  Problem(int n, int nvar) : n_(n), nvar_(nvar), xld_(n + 2), dld_(n + 5) {
    count_ = static_cast<std::size_t>(xld_) * nvar_ + static_cast<std::size_t>(dld_) * n_ +
             2 * static_cast<std::size_t>(n_ > nvar_ ? n_ : nvar_);
    void* p = mmap(nullptr, count_ * sizeof(double), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    data_ = static_cast<double*>(p);
    for (std::size_t k = 0; k < count_; ++k) data_[k] = NOT_WRITTEN;
    for (int i = 1; i <= n_; ++i)
      for (int k = 1; k <= nvar_; ++k) x()(i, k) = 0.0;
  }
  Problem(std::initializer_list<std::initializer_list<double>> rows)
      : Problem(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size())) {
    int i = 1;
    for (const auto& row : rows) {
      int k = 1;
      for (double v : row) x()(i, k++) = v;
      ++i;
    }
  }
  ~Problem() { munmap(data_, count_ * sizeof(double)); }
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;

  int n() const { return n_; }
  int nvar() const { return nvar_; }
  MatrixView x() const { return {data_, xld_}; }
  MatrixView dist() const { return {data_ + static_cast<std::ptrdiff_t>(xld_) * nvar_, dld_}; }
  VectorView colsum() const {
    return {data_ + static_cast<std::ptrdiff_t>(xld_) * nvar_ +
            static_cast<std::ptrdiff_t>(dld_) * n_};
  }
  VectorView rowsum() const { return {colsum().data + (n_ > nvar_ ? n_ : nvar_)}; }

  // The coefficient by its code in the menu, 1 to 5.
  pcoa::DomainCheck run(int coef) const {
    return pcoa::distance(x(), dist(), colsum(), rowsum(), n_, nvar_,
                          pcoa::coefficient_of_code(coef));
  }
  double d(int i, int j) const { return dist()(i, j); }

 private:
  int n_, nvar_, xld_, dld_;
  std::size_t count_;
  double* data_;
};

struct PairCase {
  int coef;
  int i, j;
  double expected;
  double tolerance;
};

void check_pairs(const Problem& p, std::initializer_list<PairCase> cases) {
  for (const PairCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "coefficient " << c.coef << ", pair " << c.i << "," << c.j);
    p.run(c.coef);
    EXPECT_NEAR(p.d(c.i, c.j), c.expected, c.tolerance);
    EXPECT_EQ(p.d(c.j, c.i), p.d(c.i, c.j));
  }
}

TEST(DistanceTest, ReversedObjectsEveryCoefficient) {
  Problem p{{1.0, 2.0, 3.0}, {3.0, 2.0, 1.0}};
  check_pairs(p, {
                     {1, 1, 2, 0.333333, 5e-7},
                     {2, 1, 2, 0.577350, 5e-7},
                     {3, 1, 2, 0.816497, 5e-7},
                     {4, 1, 2, 0.422650, 5e-7},
                     {5, 1, 2, 2.828427, 5e-7},
                 });
}

// A flag already set ends the pairs before the first row, on one thread
// and on a team, and says so; a flag left clear changes no bit.
TEST(DistanceTest, AnInterruptFlagEndsThePairsAtARow) {
  Problem p{{1.0, 2.0, 3.0}, {3.0, 2.0, 1.0}, {0.0, 5.0, 1.0}, {2.0, 2.0, 2.0}};
  const auto coef = pcoa::Coefficient::bray_curtis;
  std::atomic<bool> set{true};
  pcoa::Team team(3);
  for (pcoa::Team* t : {static_cast<pcoa::Team*>(nullptr), &team}) {
    const pcoa::DomainCheck c =
        pcoa::distance(p.x(), p.dist(), p.colsum(), p.rowsum(), 4, 3, coef, t, &set);
    EXPECT_EQ(c.error, DomainError::interrupted);
    EXPECT_EQ(c.row, 1);
    EXPECT_EQ(p.d(1, 2), NOT_WRITTEN);
  }
  std::atomic<bool> clear{false};
  ASSERT_FALSE(
      pcoa::distance(p.x(), p.dist(), p.colsum(), p.rowsum(), 4, 3, coef, &team, &clear).failed());
  EXPECT_EQ(p.d(1, 2), 1.0 / 3.0);
  EXPECT_EQ(p.d(4, 3), 0.5);  // (2 + 3 + 1) / (2 + 7 + 3)
}

TEST(DistanceTest, ThreeObjectsWithAnAllZeroVariable) {
  Problem p{{1.0, 0.0, 2.0}, {0.0, 0.0, 4.0}, {3.0, 0.0, 1.0}};
  check_pairs(p, {
                     {3, 1, 2, 0.69293, 5e-6},
                     {3, 1, 3, 0.86617, 5e-6},
                     {3, 2, 3, 1.55910, 5e-6},
                     {4, 1, 2, 0.60581, 5e-6},
                     {4, 1, 3, 0.42837, 5e-6},
                     {4, 2, 3, 1.00000, 5e-6},
                     {1, 1, 2, 0.42857, 5e-6},
                     {1, 1, 3, 0.42857, 5e-6},
                     {1, 2, 3, 0.75000, 5e-6},
                 });
}

TEST(DistanceTest, ChiSquareSkipsAColumnWhoseTotalIsExactlyZero) {
  // Column 2 sums to 0 although its values differ: it is left out, so
  // S = (1/3) (1/2 - 2)^2 = 0.75 and the distance is sqrt(0.75 * 3) = 1.5.
  Problem p{{1.0, 1.0}, {2.0, -1.0}};
  p.run(3);
  EXPECT_DOUBLE_EQ(p.d(1, 2), 1.5);
}

TEST(DistanceTest, DegenerateObjects) {
  // Two objects of zeros: Bray-Curtis is 1 (no division), Euclidean 0.
  Problem zeros{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  check_pairs(zeros, {{1, 1, 2, 1.0, 0.0}, {2, 1, 2, 1.0, 0.0}, {5, 1, 2, 0.0, 0.0}});
  // Identical objects: 0 whatever the coefficient.
  Problem same{{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}};
  check_pairs(same, {{1, 1, 2, 0.0, 0.0},
                     {2, 1, 2, 0.0, 0.0},
                     {3, 1, 2, 0.0, 0.0},
                     {4, 1, 2, 0.0, 0.0},
                     {5, 1, 2, 0.0, 0.0}});
  // A single object: no pair, only the zero diagonal.
  for (int coef = 1; coef <= 5; ++coef) {
    SCOPED_TRACE(coef);
    Problem one{{1.0, 2.0, 3.0}};
    one.run(coef);
    EXPECT_EQ(one.d(1, 1), 0.0);
  }
}

TEST(DistanceTest, BrayCurtisThresholdIsTheSinglePrecisionConstant) {
  const double threshold = static_cast<double>(1.0e-8f);
  ASSERT_EQ(threshold, 9.99999993922529e-9);
  struct Case {
    double b;  // the sum of the two objects' values
    double expected;
  };
  const Case cases[] = {
      {threshold, 0.0},                       // at the threshold: A / B
      {std::nextafter(threshold, 0.0), 1.0},  // just below it: 1
      {0.999999997e-8, 0.0},                  // below 1e-8 but not below the threshold
      {0.0, 1.0},
      {-10.0, 1.0},  // negative sums are below too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b);
    // Both objects hold b/2 (exact): A = 0, B = b.
    Problem p{{c.b / 2}, {c.b / 2}};
    for (int coef : {1, 2}) {
      p.run(coef);
      EXPECT_EQ(p.d(1, 2), c.expected) << "coefficient " << coef;
    }
  }
}

// Runs the call, which must report the given error at the given object
// (row) and, for a pair, second object (column); the distance matrix must
// then still be as it was, unless partial results are allowed.
void expect_error(const Problem& p, int coef, DomainError error, int row, int column,
                  bool before_any_distance) {
  const pcoa::DomainCheck check = p.run(coef);
  EXPECT_EQ(check.error, error);
  EXPECT_EQ(check.row, row);
  EXPECT_EQ(check.column, column);
  if (before_any_distance) {
    for (int i = 1; i <= p.n(); ++i)
      for (int j = 1; j <= p.n(); ++j) EXPECT_EQ(p.d(i, j), NOT_WRITTEN) << i << "," << j;
  }
}

TEST(DistanceTest, ZeroRowTotalIsReportedByChiSquareAndHellingerBeforeAnyDistance) {
  // The last object sums to zero (with mixed signs), so without the check
  // made first the pairs of objects 1 and 2 would already be stored.
  Problem p{{1.0, 2.0}, {3.0, 1.0}, {2.0, -2.0}};
  for (int coef : {3, 4}) {
    SCOPED_TRACE(coef);
    expect_error(p, coef, DomainError::zero_sum_row, 3, 0, true);
  }
  // The other coefficients have no use for totals.
  for (int coef : {1, 2, 5}) {
    SCOPED_TRACE(coef);
    EXPECT_FALSE(p.run(coef).failed());
    EXPECT_TRUE(std::isfinite(p.d(1, 3)));
  }
}

TEST(DistanceTest, NegativeValuesUnderTheRootAreReported) {
  // Hellinger: object 1 has the profile (2, -1).
  Problem hellinger{{2.0, -1.0}, {1.0, 1.0}};
  expect_error(hellinger, 4, DomainError::root_of_negative, 1, 2, false);
  // Chi-square: profiles (1/3, 2/3) and (-3/2, 5/2), column totals 4 and -3,
  // grand total 1: S = (121/36) (1/4 - 1/3) < 0.
  Problem chi{{1.0, 2.0}, {3.0, -5.0}};
  expect_error(chi, 3, DomainError::root_of_negative, 1, 2, false);
}

// A table of counts, 0 to 7 with many zeros, and two variables that are 0
// in every object.
void fill_counts(const Problem& p, std::uint32_t seed) {
  std::mt19937 gen(seed);
  for (int i = 1; i <= p.n(); ++i) {
    for (int k = 1; k <= p.nvar(); ++k) {
      const int r = static_cast<int>(gen() % 12) - 4;
      p.x()(i, k) = (k == 7 || k == 23 || r < 0) ? 0.0 : r;
    }
  }
}

TEST(DistanceTest, SymmetricWithZeroDiagonalForEveryCoefficient) {
  struct Case {
    int coef;
    bool uses_totals;
  };
  const Case cases[] = {{1, false}, {2, false}, {3, true}, {4, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coef);
    Problem p(9, 11);
    fill_counts(p, 2024u + static_cast<std::uint32_t>(c.coef));
    for (int i = 1; i <= p.n(); ++i) p.x()(i, 1) += 1.0;  // no object sums to 0
    std::vector<double> before;
    for (int k = 1; k <= p.nvar(); ++k)
      for (int i = 1; i <= p.n(); ++i) before.push_back(p.x()(i, k));
    p.run(c.coef);
    for (int i = 1; i <= p.n(); ++i) {
      EXPECT_EQ(p.d(i, i), 0.0);
      for (int j = 1; j <= p.n(); ++j) {
        EXPECT_EQ(p.d(i, j), p.d(j, i)) << i << "," << j;
        if (i != j) {
          EXPECT_GT(p.d(i, j), 0.0) << i << "," << j;
        }
      }
      // Nothing written past the n rows of the matrix.
      for (int r = p.n() + 1; r <= p.n() + 5; ++r) EXPECT_EQ(p.dist()(r, i), NOT_WRITTEN);
    }
    std::size_t m = 0;
    for (int k = 1; k <= p.nvar(); ++k)
      for (int i = 1; i <= p.n(); ++i) EXPECT_EQ(p.x()(i, k), before[m++]) << "table changed";
    // The work vectors are touched only by the coefficients that need them.
    EXPECT_EQ(p.rowsum()(1) != NOT_WRITTEN, c.uses_totals);
    EXPECT_EQ(p.colsum()(1) != NOT_WRITTEN, c.uses_totals);
  }
}

// The textbook formulas in long double, each pair from scratch, with the
// profiles and totals formed column by column.
long double reference(const Problem& p, int coef, int i, int j) {
  const int n = p.n();
  const int m = p.nvar();
  MatrixView x = p.x();
  std::vector<long double> row(n + 1, 0.0L), col(m + 1, 0.0L);
  long double total = 0.0L;
  for (int k = 1; k <= m; ++k) {
    for (int o = 1; o <= n; ++o) {
      row[o] += x(o, k);
      col[k] += x(o, k);
      total += x(o, k);
    }
  }
  long double s = 0.0L, a = 0.0L, b = 0.0L;
  for (int k = m; k >= 1; --k) {
    const long double xi = x(i, k), xj = x(j, k);
    switch (coef) {
      case 1:
      case 2:
        a += std::fabs(xi - xj);
        b += xi + xj;
        break;
      case 3:
        if (col[k] != 0.0L) s += (xi / row[i] - xj / row[j]) * (xi / row[i] - xj / row[j]) / col[k];
        break;
      case 4: {
        const long double h = std::sqrt(xi / row[i]) - std::sqrt(xj / row[j]);
        s += h * h;
        break;
      }
      default: s += (xi - xj) * (xi - xj); break;
    }
  }
  switch (coef) {
    case 1: return b < 1.0e-8L ? 1.0L : a / b;
    case 2: return b < 1.0e-8L ? 1.0L : std::sqrt(a / b);
    case 3: return std::sqrt(s * total);
    default: return std::sqrt(s);
  }
}

TEST(DistanceTest, AgreesWithSeparateComputationOnRealSizeTable) {
  Problem p(30, 40);
  fill_counts(p, 12345u);
  for (int i = 1; i <= p.n(); ++i) p.x()(i, 2) += 1.0;  // no object sums to 0
  for (int coef = 1; coef <= 5; ++coef) {
    SCOPED_TRACE(coef);
    p.run(coef);
    for (int i = 1; i <= p.n(); ++i) {
      for (int j = 1; j <= p.n(); ++j) {
        if (i == j) continue;
        const long double want = reference(p, coef, i, j);
        ASSERT_GT(want, 0.0L);
        EXPECT_LE(std::fabs(static_cast<long double>(p.d(i, j)) - want), 1e-12L * want)
            << i << "," << j << ": " << p.d(i, j) << " vs " << static_cast<double>(want);
      }
    }
    if (coef == 3 || coef == 4) {
      // Integer counts: the totals are exact.
      for (int i = 1; i <= p.n(); ++i) {
        double r = 0.0;
        for (int k = p.nvar(); k >= 1; --k) r += p.x()(i, k);
        EXPECT_EQ(p.rowsum()(i), r);
      }
      for (int k = 1; k <= p.nvar(); ++k) {
        double c = 0.0;
        for (int i = p.n(); i >= 1; --i) c += p.x()(i, k);
        EXPECT_EQ(p.colsum()(k), c);
      }
    }
  }
}

}  // namespace
