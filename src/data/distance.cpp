#include "data/distance.hpp"

#include <cmath>
#include <cstdint>

namespace pcoa {

namespace {

// Below this sum of the two objects' values the Bray-Curtis distance is 1:
// the single-precision 1.0e-8, widened.
constexpr double BRAY_CURTIS_MIN = static_cast<double>(1.0e-8f);

double bray_curtis(MatrixView x, int i, int j, int nvar, bool root) {
  double a = 0.0;
  double b = 0.0;
  for (int k = 1; k <= nvar; ++k) {
    a += std::fabs(x(i, k) - x(j, k));
    b += x(i, k) + x(j, k);
  }
  if (b < BRAY_CURTIS_MIN) return 1.0;
  const double q = a / b;
  return root ? std::sqrt(q) : q;
}

// A root of a negative value leaves ok false.
double chi_square(MatrixView x, VectorView colsum, VectorView rowsum, double total, int i, int j,
                  int nvar, bool& ok) {
  double s = 0.0;
  for (int k = 1; k <= nvar; ++k) {
    // A variable whose total is exactly 0 is left out: its weight would be
    // a division by zero.
    if (colsum(k) == 0.0) continue;
    const double diff = x(i, k) / rowsum(i) - x(j, k) / rowsum(j);
    s += (1.0 / colsum(k)) * (diff * diff);
  }
  const double r = s * total;
  if (r < 0.0) {
    ok = false;
    return 0.0;
  }
  return std::sqrt(r);
}

double hellinger(MatrixView x, VectorView rowsum, int i, int j, int nvar, bool& ok) {
  double s = 0.0;
  for (int k = 1; k <= nvar; ++k) {
    const double p = x(i, k) / rowsum(i);
    const double q = x(j, k) / rowsum(j);
    if (p < 0.0 || q < 0.0) {
      ok = false;
      return 0.0;
    }
    const double diff = std::sqrt(p) - std::sqrt(q);
    s += diff * diff;
  }
  return std::sqrt(s);
}

double euclidean(MatrixView x, int i, int j, int nvar) {
  double s = 0.0;
  for (int k = 1; k <= nvar; ++k) {
    const double diff = x(i, k) - x(j, k);
    s += diff * diff;
  }
  return std::sqrt(s);
}

// The first row of part t of the rows 1..n-1, each row i holding the n - i
// pairs (i, j > i), cut into parts of about as many pairs; part parts
// starts at row n.
int first_row_of(int n, int t, int parts) {
  if (t >= parts) return n;
  const std::int64_t pairs = std::int64_t{n} * (n - 1) / 2;
  const std::int64_t before = pairs * t / parts;
  std::int64_t passed = 0;
  int i = 1;
  while (i < n && passed + (n - i) <= before) {
    passed += n - i;
    ++i;
  }
  return i;
}

}  // namespace

DomainCheck distance(MatrixView x, MatrixView dist, VectorView colsum, VectorView rowsum, int n,
                     int nvar, Coefficient coef, Team* team, const std::atomic<bool>* interrupt) {
  // Chi-square and Hellinger work on profiles: row totals, the grand total
  // and column totals come first.
  double total = 0.0;
  if (coef == Coefficient::chi_square || coef == Coefficient::hellinger) {
    for (int i = 1; i <= n; ++i) {
      double r = 0.0;
      for (int k = 1; k <= nvar; ++k) r += x(i, k);
      rowsum(i) = r;
      total += r;
    }
    for (int k = 1; k <= nvar; ++k) {
      double c = 0.0;
      for (int i = 1; i <= n; ++i) c += x(i, k);
      colsum(k) = c;
    }
    // An object with a zero total has no profile.
    for (int i = 1; i <= n; ++i) {
      if (rowsum(i) == 0.0) return {DomainError::zero_sum_row, i, 0};
    }
  }

  // Upper triangle, pair by pair; with a team, each part takes rows of
  // about as many pairs, and the error reported is the one the walk meets
  // first, in the part with the lowest rows.
  const int parts = pcoa::parts(team);
  DomainCheck found[Team::MAX_SIZE] = {};
  each_part(team, [&](int t) {
    const int lo = first_row_of(n, t, parts);
    const int hi = first_row_of(n, t + 1, parts);
    for (int i = lo; i < hi; ++i) {
      if (interrupt != nullptr && interrupt->load(std::memory_order_relaxed)) {
        found[t] = {DomainError::interrupted, i, 0};
        return;
      }
      for (int j = i + 1; j <= n; ++j) {
        double d = 0.0;
        bool ok = true;
        switch (coef) {
          case Coefficient::bray_curtis: d = bray_curtis(x, i, j, nvar, false); break;
          case Coefficient::sqrt_bray_curtis: d = bray_curtis(x, i, j, nvar, true); break;
          case Coefficient::chi_square:
            d = chi_square(x, colsum, rowsum, total, i, j, nvar, ok);
            break;
          case Coefficient::hellinger: d = hellinger(x, rowsum, i, j, nvar, ok); break;
          case Coefficient::euclidean: d = euclidean(x, i, j, nvar); break;
        }
        if (!ok) {
          found[t] = {DomainError::root_of_negative, i, j};
          return;
        }
        dist(i, j) = d;
      }
    }
  });
  for (int t = 0; t < parts; ++t) {
    if (found[t].failed()) return found[t];
  }
  // Lower triangle by symmetry, column by column, then the zero diagonal.
  each_part(team, [&](int t) {
    const Share cols = share(1, n, t, parts, 1);
    for (int j = cols.lo; j < cols.hi; ++j) {
      for (int i = j + 1; i <= n; ++i) dist(i, j) = dist(j, i);
    }
  });
  for (int i = 1; i <= n; ++i) dist(i, i) = 0.0;
  return {};
}

}  // namespace pcoa
