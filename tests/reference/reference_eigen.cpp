// The eigen-solvers as a direct transcription of their algorithms, row
// operations on rows and column operations on columns, in the written
// order.  Used only as the yardstick of the bitwise tests.
#include "reference/reference_eigen.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace pcoa::reference {

void tred2(MatrixView a, int n, VectorView diag, VectorView offdiag) {
  // The reduction: one Householder reflection per row, from the last row
  // upwards.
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

  // Row 1 has no reflection and nothing before it.
  diag(1) = 0.0;
  offdiag(1) = 0.0;

  // The accumulation of Q in place.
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

bool tqli(VectorView diag, VectorView offdiag, int n, MatrixView z, Iterations* spent) {
  if (n <= 1) return true;

  // From here on offdiag(i) couples rows i and i + 1.
  for (int i = 2; i <= n; ++i) offdiag(i - 1) = offdiag(i);
  offdiag(n) = 0.0;

  // Each eigenvalue may take 50 iterations; past them it goes on while the
  // whole decomposition has made fewer than 30 for every row.
  const int budget = 30 * n;
  int total = 0;
  // The rescue: once a bulge has vanished or an eigenvalue has had its 50
  // iterations, an off-diagonal element below DBL_EPSILON times the largest
  // row sum of |T| counts as negligible too (never when T is not finite).
  bool rescue = false;
  double norm = 0.0;
  bool finite = true;
  for (int i = 1; i <= n; ++i) {
    double row = std::fabs(diag(i)) + std::fabs(offdiag(i));
    if (i > 1) row = row + std::fabs(offdiag(i - 1));
    finite = finite && std::isfinite(row);
    norm = std::max(norm, row);
  }
  const double below = finite ? DBL_EPSILON * norm : 0.0;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    int m;
    for (;;) {
      // First negligible off-diagonal element at or below row l.
      for (m = l; m <= n - 1; ++m) {
        const double dd = std::fabs(diag(m)) + std::fabs(diag(m + 1));
        if (std::fabs(offdiag(m)) + dd == dd) break;
        if (rescue && std::fabs(offdiag(m)) < below) break;
      }
      if (m == l) break;
      if (iter == 50 && !rescue) {
        rescue = true;
        if (spent != nullptr) spent->rescued = true;
        continue;
      }

      if (iter >= 50 && total >= budget) return false;
      ++iter;
      ++total;
      if (spent != nullptr) {
        if (iter > spent->most) spent->most = iter;
        spent->total = total;
      }

      // Shift from the leading 2 x 2 block.
      double g = (diag(l + 1) - diag(l)) / (offdiag(l) + offdiag(l));
      double r = std::sqrt(g * g + 1.0);
      const double t = (g >= 0.0) ? std::fabs(r) : -std::fabs(r);
      g = diag(m) - diag(l) + offdiag(l) / (g + t);

      double s = 1.0;
      double c = 1.0;
      double p = 0.0;
      // Plane rotations from row m - 1 up to row l, chasing the bulge.
      int vanished = 0;
      for (int i = m - 1; i >= l; --i) {
        double f = s * offdiag(i);
        const double b = c * offdiag(i);
        if (f == 0.0 && g == 0.0 && i < m - 1) {
          // The bulge has vanished: the sweep ends here, row i + 1 (the
          // last one rotated) uncoupled from the rows below it.
          vanished = i + 1;
          break;
        }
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
      if (vanished != 0) {
        diag(vanished) = diag(vanished) - p;
        offdiag(vanished) = 0.0;
        offdiag(m) = 0.0;
        rescue = true;
        if (spent != nullptr) {
          spent->rescued = true;
          ++spent->vanished;
        }
        continue;
      }
      diag(l) = diag(l) - p;
      offdiag(l) = g;
      offdiag(m) = 0.0;
    }
  }
  return true;
}

void balanc(MatrixView a, int n) {
  constexpr double radix = 2.0;
  constexpr double sqrdx = 4.0;  // radix squared
  // The balancing test uses the single-precision 0.95, widened.
  constexpr double factor = static_cast<double>(0.95f);

  bool last = false;
  while (!last) {
    last = true;
    for (int i = 1; i <= n; ++i) {
      // Column i and row i without the diagonal element.
      double c = 0.0;
      double r = 0.0;
      for (int j = 1; j <= n; ++j) {
        if (j != i) {
          c = c + std::fabs(a(j, i));
          r = r + std::fabs(a(i, j));
        }
      }
      if (c != 0.0 && r != 0.0) {
        double g = r / radix;
        double f = 1.0;
        const double s = c + r;
        while (c < g) {
          f = f * radix;
          c = c * sqrdx;
        }
        g = r * radix;
        while (c > g) {
          f = f / radix;
          c = c / sqrdx;
        }
        if ((c + r) / f < factor * s) {
          last = false;
          g = 1.0 / f;
          for (int j = 1; j <= n; ++j) a(i, j) = a(i, j) * g;
          for (int j = 1; j <= n; ++j) a(j, i) = a(j, i) * f;
        }
      }
    }
  }
}

void elmhes(MatrixView a, int n) {
  for (int m = 2; m <= n - 1; ++m) {
    // Pivot: the largest element of column m - 1 at or below row m; of
    // equal magnitudes the first wins.
    double x = 0.0;
    int i = m;
    for (int j = m; j <= n; ++j) {
      if (std::fabs(a(j, m - 1)) > std::fabs(x)) {
        x = a(j, m - 1);
        i = j;
      }
    }
    if (i != m) {
      for (int j = m - 1; j <= n; ++j) {
        const double y = a(i, j);
        a(i, j) = a(m, j);
        a(m, j) = y;
      }
      for (int j = 1; j <= n; ++j) {
        const double y = a(j, i);
        a(j, i) = a(j, m);
        a(j, m) = y;
      }
    }
    // Eliminate below the subdiagonal, keeping each multiplier in place.
    if (x != 0.0) {
      for (i = m + 1; i <= n; ++i) {
        double y = a(i, m - 1);
        if (y != 0.0) {
          y = y / x;
          a(i, m - 1) = y;
          for (int j = m; j <= n; ++j) a(i, j) = a(i, j) - y * a(m, j);
          for (int j = 1; j <= n; ++j) a(j, m) = a(j, m) + y * a(j, i);
        }
      }
    }
  }
}

bool hqr(MatrixView a, int n, VectorView wr, VectorView wi, Iterations* spent) {
  // Norm of the Hessenberg part; row 1 contributes only a(1,1).
  double anorm = std::fabs(a(1, 1));
  for (int i = 2; i <= n; ++i)
    for (int j = i - 1; j <= n; ++j) anorm = anorm + std::fabs(a(i, j));

  int nn = n;
  double t = 0.0;  // gathers the exceptional shifts
  // Each eigenvalue or pair may take 30 iterations; past them it goes on
  // while the whole reduction has made fewer than 30 for every row, and at
  // least 300.
  const int budget = 30 * (n > 10 ? n : 10);
  int total = 0;
  double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
  while (nn >= 1) {
    int its = 0;
    for (;;) {
      // Search for a negligible subdiagonal element.
      int l;
      for (l = nn; l >= 2; --l) {
        s = std::fabs(a(l - 1, l - 1)) + std::fabs(a(l, l));
        if (s == 0.0) s = anorm;
        if (std::fabs(a(l, l - 1)) + s == s) break;
      }
      if (l < 2) l = 1;
      x = a(nn, nn);
      if (l == nn) {
        // One eigenvalue has split off.
        wr(nn) = x + t;
        wi(nn) = 0.0;
        nn = nn - 1;
        break;
      }
      y = a(nn - 1, nn - 1);
      w = a(nn, nn - 1) * a(nn - 1, nn);
      if (l == nn - 1) {
        // A 2 x 2 block has split off.
        p = 0.5 * (y - x);
        q = p * p + w;
        z = std::sqrt(std::fabs(q));
        x = x + t;
        if (q >= 0.0) {
          // A real pair.
          z = (p >= 0.0) ? p + z : p - z;
          wr(nn) = x + z;
          wr(nn - 1) = wr(nn);
          if (z != 0.0) wr(nn) = x - w / z;
          wi(nn) = 0.0;
          wi(nn - 1) = 0.0;
        } else {
          // A complex pair: negative imaginary part first.
          wr(nn) = x + p;
          wr(nn - 1) = x + p;
          wi(nn) = z;
          wi(nn - 1) = -z;
        }
        nn = nn - 2;
        break;
      }

      // No eigenvalue has split off yet.
      if (its >= 30 && total >= budget) return false;
      if (its == 10 || its == 20 || (its >= 30 && its % 10 == 0)) {
        // Exceptional shift at iterations 10, 20, 30, ... of one eigenvalue.
        t = t + x;
        for (int i = 1; i <= nn; ++i) a(i, i) = a(i, i) - x;
        s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
        x = 0.75 * s;
        y = x;
        w = -0.4375 * (s * s);
      }
      ++its;
      ++total;
      if (spent != nullptr) {
        if (its > spent->most) spent->most = its;
        spent->total = total;
      }

      // Look for two consecutive small subdiagonal elements.
      int m;
      for (m = nn - 2; m >= l; --m) {
        z = a(m, m);
        r = x - z;
        s = y - z;
        p = (r * s - w) / a(m + 1, m) + a(m, m + 1);
        q = a(m + 1, m + 1) - z - r - s;
        r = a(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p = p / s;
        q = q / s;
        r = r / s;
        if (m == l) break;
        const double u = std::fabs(a(m, m - 1)) * (std::fabs(q) + std::fabs(r));
        const double v =
            std::fabs(p) * (std::fabs(a(m - 1, m - 1)) + std::fabs(z) + std::fabs(a(m + 1, m + 1)));
        if (u + v == v) break;
      }

      for (int i = m + 2; i <= nn; ++i) {
        a(i, i - 2) = 0.0;
        if (i != m + 2) a(i, i - 3) = 0.0;
      }

      // Double-shift QR step on rows and columns m..nn.
      for (int k = m; k <= nn - 1; ++k) {
        if (k != m) {
          p = a(k, k - 1);
          q = a(k + 1, k - 1);
          r = (k != nn - 1) ? a(k + 2, k - 1) : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x != 0.0) {
            p = p / x;
            q = q / x;
            r = r / x;
          }
        }
        s = std::sqrt(p * p + q * q + r * r);
        if (p < 0.0) s = -s;
        if (s != 0.0) {
          if (k == m) {
            if (l != m) a(k, k - 1) = -a(k, k - 1);
          } else {
            a(k, k - 1) = -s * x;
          }
          p = p + s;
          x = p / s;
          y = q / s;
          z = r / s;
          q = q / p;
          r = r / p;
          // Rows.
          for (int j = k; j <= nn; ++j) {
            p = a(k, j) + q * a(k + 1, j);
            if (k != nn - 1) {
              p = p + r * a(k + 2, j);
              a(k + 2, j) = a(k + 2, j) - p * z;
            }
            a(k + 1, j) = a(k + 1, j) - p * y;
            a(k, j) = a(k, j) - p * x;
          }
          // Columns.
          const int mmin = (nn < k + 3) ? nn : k + 3;
          for (int i = l; i <= mmin; ++i) {
            p = x * a(i, k) + y * a(i, k + 1);
            if (k != nn - 1) {
              p = p + z * a(i, k + 2);
              a(i, k + 2) = a(i, k + 2) - p * r;
            }
            a(i, k + 1) = a(i, k + 1) - p * q;
            a(i, k) = a(i, k) - p;
          }
        }
      }
      // Back to the search; the iteration count is not reset.
    }
  }
  return true;
}

}  // namespace pcoa::reference
