// Balancing, reduction to upper Hessenberg form by stabilised elimination,
// and the QR algorithm with implicit double shifts, for all eigenvalues of
// a general real matrix.  Every operation follows the order the
// specification gives, so that wr and wi are reproducible to the bit.
#include "eigen/general.hpp"

#include <cmath>

#include "textio/ending.hpp"

namespace pcoa {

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

void hqr(MatrixView a, int n, VectorView wr, VectorView wi) {
  // Norm of the Hessenberg part; row 1 contributes only a(1,1).
  double anorm = std::fabs(a(1, 1));
  for (int i = 2; i <= n; ++i)
    for (int j = i - 1; j <= n; ++j) anorm = anorm + std::fabs(a(i, j));

  int nn = n;
  double t = 0.0;  // gathers the exceptional shifts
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
      if (its == 30) stop("Too many iterations in HQR");
      if (its == 10 || its == 20) {
        // Exceptional shift.
        t = t + x;
        for (int i = 1; i <= nn; ++i) a(i, i) = a(i, i) - x;
        s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
        x = 0.75 * s;
        y = x;
        w = -0.4375 * (s * s);
      }
      ++its;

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
}

}  // namespace pcoa
