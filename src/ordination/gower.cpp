#include "ordination/gower.hpp"

#include <cmath>

namespace pcoa {

void form_matrix_a(MatrixView d, MatrixView a, int n) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) a(i, j) = -(0.5 * d(i, j) * d(i, j));
  }
  for (int i = 1; i <= n; ++i) a(i, i) = 0.0;
}

void gower(MatrixView a, VectorView colmean, int n, Team* team) {
  VectorView s = colmean;
  const int count = parts(team);
  // Column sums, each accumulated from row 1 down to row n (walked column
  // by column, which keeps every sum's own order); each part sums whole
  // columns.
  each_part(team, [&](int t) {
    const Share c = share(1, n + 1, t, count, 1);
    for (int i = c.lo; i < c.hi; ++i) {
      s(i) = 0.0;
      for (int r = 1; r <= n; ++r) s(i) = s(i) + a(r, i);
    }
  });
  double dn = static_cast<double>(n);
  double total = 0.0;
  for (int i = 1; i <= n; ++i) {
    total = total + s(i);
    s(i) = s(i) / dn;
  }
  double g = (total / dn) / dn;
  each_part(team, [&](int t) {
    const Share c = share(1, n + 1, t, count, 1);
    for (int k = c.lo; k < c.hi; ++k) {
      for (int j = 1; j <= n; ++j) a(j, k) = ((a(j, k) - s(j)) - s(k)) + g;
    }
  });
}

bool all_finite(MatrixView a, int n) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      if (!std::isfinite(a(i, j))) return false;
    }
  }
  return true;
}

}  // namespace pcoa
