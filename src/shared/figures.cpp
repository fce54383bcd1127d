#include "shared/figures.hpp"

#include <cmath>
#include <cstddef>

namespace pcoa {

double eigen_tolerance(const double* e, int n) {
  double largest = 0.0;
  for (int k = 0; k < n; ++k) largest = std::fmax(largest, std::fabs(e[k]));
  return RELATIVE_TOLERANCE * largest;
}

Figures derive_figures(const double* e, int n) {
  Figures f;
  const auto size = static_cast<std::size_t>(n > 0 ? n : 0);
  f.tolerance = eigen_tolerance(e, n);
  f.proportion.assign(size, 0.0);
  f.cumulative.assign(size, 0.0);
  f.broken_stick.assign(size, 0.0);
  double total = 0.0;
  for (int k = 0; k < n; ++k) {
    if (e[k] > f.tolerance) {
      ++f.positive;
      total = total + e[k];
    } else if (e[k] < -f.tolerance) {
      ++f.negative;
    } else {
      ++f.zero;
    }
  }
  if (f.positive == 0) return f;
  double running = 0.0;
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (e[k] > f.tolerance) {
      running = running + e[k];
      f.proportion[i] = e[k] / total;
    }
    f.cumulative[i] = running / total;
  }
  const int p = f.positive;
  double tail = 0.0;
  for (int k = p; k >= 1; --k) {
    tail = tail + 1.0 / k;
    f.broken_stick[static_cast<std::size_t>(k - 1)] = tail / p;
  }
  return f;
}

}  // namespace pcoa
