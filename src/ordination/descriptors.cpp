/*
 * Scores each descriptor on each axis, either as a weighted mean of the coordinates or as a scaled
 * covariance with the standardised axis. The two functions are independent, and write only to the
 * caller's arrays. Cases without a usable divisor are settled before dividing, as NaN in the first
 * and 0 in the second.
 */
#include "ordination/descriptors.hpp"

#include <cmath>
#include <limits>

namespace pcoa {

int weighted_averages(MatrixView x, int n, int k, const double* y, int p, double* out) {
  int undefined = 0;
  for (int j = 0; j < p; ++j) {
    double* row = out + static_cast<std::ptrdiff_t>(j) * k;
    double total = 0.0;
    bool usable = true;
    for (int i = 0; i < n; ++i) {
      const double w = y[static_cast<std::ptrdiff_t>(i) * p + j];
      // Written as a negation so that NaN fails too; infinity passes it and needs the second test.
      if (!(w >= 0.0) || !std::isfinite(w)) usable = false;
      total += w;
    }
    // The sum is tested as well, since finite weights can still overflow when added.
    if (!usable || !(total > 0.0) || !std::isfinite(total)) {
      for (int a = 0; a < k; ++a) row[a] = std::numeric_limits<double>::quiet_NaN();
      ++undefined;
      continue;
    }
    for (int a = 1; a <= k; ++a) {
      double sum = 0.0;
      for (int i = 1; i <= n; ++i) sum += y[static_cast<std::ptrdiff_t>(i - 1) * p + j] * x(i, a);
      row[a - 1] = sum / total;
    }
  }
  return undefined;
}

void biplot_projection(MatrixView x, VectorView eigval, int n, int k, const double* y, int p,
                       double* out, double* work) {
  // The first k doubles of work hold the axis means and the next k the deviations, computed once
  // for all descriptors.
  double* mean = work;
  double* sd = work + k;
  for (int a = 1; a <= k; ++a) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += x(i, a);
    const double m = sum / n;
    double ss = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double d = x(i, a) - m;
      ss += d * d;
    }
    mean[a - 1] = m;
    sd[a - 1] = std::sqrt(ss / (n - 1));
  }
  const double root = std::sqrt(static_cast<double>(n - 1));
  for (int j = 0; j < p; ++j) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += y[static_cast<std::ptrdiff_t>(i) * p + j];
    const double my = sum / n;
    double* row = out + static_cast<std::ptrdiff_t>(j) * k;
    for (int a = 1; a <= k; ++a) {
      const double e = eigval(a);
      // Negated tests also catch a NaN deviation, which n = 1 gives through 0 / 0.
      if (!(e > 0.0) || !(sd[a - 1] > 0.0)) {
        row[a - 1] = 0.0;
        continue;
      }
      double cross = 0.0;
      for (int i = 1; i <= n; ++i) {
        const double z = (x(i, a) - mean[a - 1]) / sd[a - 1];
        cross += (y[static_cast<std::ptrdiff_t>(i - 1) * p + j] - my) * z;
      }
      const double s = cross / (n - 1);
      // For coordinates -1, 0, 1 with eigenvalue 2 and descriptor 1, 2, 3, cross is 2, s is 1 and
      // the score is sqrt(2) * 1 / sqrt(2) = 1.
      row[a - 1] = root * s / std::sqrt(e);
    }
  }
}

}  // namespace pcoa
