#include "data/distance.hpp"

#include <cmath>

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

}  // namespace

DomainCheck distance(MatrixView x, MatrixView dist, VectorView colsum, VectorView rowsum, int n,
                     int nvar, Coefficient coef) {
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

  // Upper triangle, pair by pair.
  for (int i = 1; i <= n - 1; ++i) {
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
      if (!ok) return {DomainError::root_of_negative, i, j};
      dist(i, j) = d;
    }
  }
  // Lower triangle by symmetry, then the zero diagonal.
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j <= i - 1; ++j) dist(i, j) = dist(j, i);
  }
  for (int i = 1; i <= n; ++i) dist(i, i) = 0.0;
  return {};
}

}  // namespace pcoa
