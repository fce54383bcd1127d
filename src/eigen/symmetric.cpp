// Householder tridiagonalisation and the implicit-shift QL algorithm.
// Every operation follows the order the specification gives, so that
// eigenvalues and eigenvector signs are reproducible to the bit: twice a
// value is the value added to itself, a square is the value times itself,
// and the negligible-element test is an exact floating-point comparison.
#include "eigen/symmetric.hpp"

#include <cmath>

#include "textio/ending.hpp"

namespace pcoa {

void tred2(MatrixView a, int n, VectorView diag, VectorView offdiag) {
  // Step A: one Householder reflection per row, from the last row upwards.
  if (n > 1) {
    for (int i = n; i >= 2; --i) {
      const int l = i - 1;
      double h = 0.0;
      double scale = 0.0;
      if (l == 1) {
        offdiag(i) = a(i, 1);
      } else {
        for (int k = 1; k <= l; ++k) scale = scale + std::fabs(a(i, k));
        if (scale == 0.0) {
          // Nothing left of the diagonal: no reflection for this row.
          offdiag(i) = a(i, l);
        } else {
          for (int k = 1; k <= l; ++k) {
            a(i, k) = a(i, k) / scale;
            h = h + a(i, k) * a(i, k);
          }
          double f = a(i, l);
          double g = (f >= 0.0) ? -std::sqrt(h) : std::sqrt(h);
          offdiag(i) = scale * g;
          h = h - f * g;
          a(i, l) = f - g;
          f = 0.0;
          for (int j = 1; j <= l; ++j) {
            // Column i above the diagonal keeps the reflection vector over h.
            a(j, i) = a(i, j) / h;
            // Row j of the lower triangle, then column j below the diagonal
            // standing for the mirror image of row j.
            g = a(j, 1) * a(i, 1);
            for (int k = 2; k <= j; ++k) g = g + a(j, k) * a(i, k);
            for (int k = j + 1; k <= l; ++k) g = g + a(k, j) * a(i, k);
            offdiag(j) = g / h;
            f = f + offdiag(j) * a(i, j);
          }
          const double hh = f / (h + h);
          for (int j = 1; j <= l; ++j) {
            f = a(i, j);
            g = offdiag(j) - hh * f;
            offdiag(j) = g;
            for (int k = 1; k <= j; ++k) a(j, k) = a(j, k) - f * offdiag(k) - g * a(i, k);
          }
        }
      }
      // Non-zero exactly when a reflection was made: read as that mark below.
      diag(i) = h;
    }
  }

  // Step B.
  diag(1) = 0.0;
  offdiag(1) = 0.0;

  // Step C: accumulate Q in place.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (diag(i) != 0.0) {
      for (int j = 1; j <= l; ++j) {
        double g = a(i, 1) * a(1, j);
        for (int k = 2; k <= l; ++k) g = g + a(i, k) * a(k, j);
        for (int k = 1; k <= l; ++k) a(k, j) = a(k, j) - g * a(k, i);
      }
    }
    diag(i) = a(i, i);
    a(i, i) = 1.0;
    for (int j = 1; j <= l; ++j) {
      a(i, j) = 0.0;
      a(j, i) = 0.0;
    }
  }
}

void tqli(VectorView diag, VectorView offdiag, int n, MatrixView z) {
  if (n <= 1) return;

  // From here on offdiag(i) couples rows i and i + 1.
  for (int i = 2; i <= n; ++i) offdiag(i - 1) = offdiag(i);
  offdiag(n) = 0.0;

  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    int m;
    for (;;) {
      // First negligible off-diagonal element at or below row l.
      for (m = l; m <= n - 1; ++m) {
        const double dd = std::fabs(diag(m)) + std::fabs(diag(m + 1));
        if (std::fabs(offdiag(m)) + dd == dd) break;
      }
      if (m == l) break;

      if (iter == 50) stop("Too many iterations in TQLI");
      ++iter;

      // Shift from the leading 2 x 2 block.
      double g = (diag(l + 1) - diag(l)) / (offdiag(l) + offdiag(l));
      double r = std::sqrt(g * g + 1.0);
      const double t = (g >= 0.0) ? std::fabs(r) : -std::fabs(r);
      g = diag(m) - diag(l) + offdiag(l) / (g + t);

      double s = 1.0;
      double c = 1.0;
      double p = 0.0;
      // Plane rotations from row m - 1 up to row l, chasing the bulge.
      for (int i = m - 1; i >= l; --i) {
        double f = s * offdiag(i);
        const double b = c * offdiag(i);
        if (std::fabs(f) >= std::fabs(g)) {
          c = g / f;
          r = std::sqrt(c * c + 1.0);
          offdiag(i + 1) = f * r;
          s = 1.0 / r;
          c = c * s;
        } else {
          s = f / g;
          r = std::sqrt(s * s + 1.0);
          offdiag(i + 1) = g * r;
          c = 1.0 / r;
          s = s * c;
        }
        g = diag(i + 1) - p;
        r = (diag(i) - g) * s + (c + c) * b;
        p = s * r;
        diag(i + 1) = g + p;
        g = c * r - b;
        // Apply the rotation to columns i and i + 1 of z.
        double* zi = z.column(i);
        double* zi1 = z.column(i + 1);
        for (int k = 0; k < n; ++k) {
          f = zi1[k];
          zi1[k] = s * zi[k] + c * f;
          zi[k] = c * zi[k] - s * f;
        }
      }
      diag(l) = diag(l) - p;
      offdiag(l) = g;
      offdiag(m) = 0.0;
    }
  }
}

}  // namespace pcoa
