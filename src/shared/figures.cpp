/*
 * Turns eigenvalues into the shares reported for them, in two routines that share one helper for
 * the broken stick. With the full list, a first pass sorts values by the tolerance and adds up the
 * positive ones, and a second divides by that sum. With a leading part of the list, the caller
 * supplies the trace as divisor and the number of stick axes. Both return zero-filled vectors
 * early when there is nothing to divide by.
 */
#include "shared/figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pcoa {

namespace {

// b_1 ... b_count of the broken stick over p axes, summed from the smallest
// term.
void broken_stick(int p, int count, std::vector<double>& b) {
  // For p = 3 the tail grows 1/3, 5/6, 11/6, which gives b_3 = 1/9, b_2 = 5/18 and b_1 = 11/18.
  // The sum must start at p even when count is smaller, and b must already hold count values.
  double tail = 0.0;
  for (int k = p; k >= 1; --k) {
    tail = tail + 1.0 / k;
    if (k <= count) b[static_cast<std::size_t>(k - 1)] = tail / p;
  }
}

}  // namespace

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
  broken_stick(f.positive, f.positive, f.broken_stick);
  return f;
}

int leading_stick_axes(int n, bool corrected) { return std::max(1, corrected ? n - 2 : n - 1); }

LeadingFigures derive_leading_figures(const double* e, int k, double trace, int p) {
  LeadingFigures f;
  const auto size = static_cast<std::size_t>(k > 0 ? k : 0);
  f.tolerance = k > 0 ? RELATIVE_TOLERANCE * std::fabs(e[0]) : 0.0;
  f.trace = trace;
  f.stick_axes = p;
  f.proportion.assign(size, 0.0);
  f.cumulative.assign(size, 0.0);
  f.broken_stick.assign(size, 0.0);
  int positive = 0;
  while (positive < k && e[positive] > f.tolerance) ++positive;
  // Written as a negation so that a NaN trace also ends here.
  if (positive == 0 || !(trace > 0.0)) return f;
  double running = 0.0;
  for (int j = 0; j < k; ++j) {
    const auto i = static_cast<std::size_t>(j);
    if (j < positive) {
      running = running + e[j];
      f.proportion[i] = e[j] / trace;
    }
    // Without negative eigenvalues in the sum the trace can be too small: values 3 and 2 over a
    // trace of 4 give 0.75, then 1.25 cut to 1.
    f.cumulative[i] = std::fmin(running / trace, 1.0);
  }
  broken_stick(p, std::min(positive, p), f.broken_stick);
  return f;
}

}  // namespace pcoa
