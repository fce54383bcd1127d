/*
 * Sums the squares down each column, divides by the grand total and keeps a running sum for the
 * cumulative shares.
 */
#include "plot/shares.hpp"

#include <string>

#include "plot/failure.hpp"

namespace pcoa::plot {

std::vector<double> broken_stick(int p) {
  std::vector<double> b(static_cast<std::size_t>(p > 0 ? p : 0));
  double tail = 0.0;
  // Going down from p lets one running tail serve every axis. For p = 2 the tail is 0.5, then 1.5,
  // giving 0.25 and 0.75.
  for (int k = p; k >= 1; --k) {
    tail += 1.0 / k;
    b[static_cast<std::size_t>(k - 1)] = tail / p;
  }
  return b;
}

AxisShares axis_shares(const Coordinates& c) {
  AxisShares s;
  std::size_t p = static_cast<std::size_t>(c.axes);
  s.eigenvalue.assign(p, 0.0);
  for (int j = 1; j <= c.axes; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= c.objects; ++i) {
      double x = c(i, j);
      sum += x * x;
    }
    s.eigenvalue[static_cast<std::size_t>(j - 1)] = sum;
  }
  for (double e : s.eigenvalue) s.total += e;
  // Written as a negation so that a NaN total also stops here, before the divisions.
  if (!(s.total > 0.0)) {
    fail(STATUS_INPUT, "every coordinate is zero: no axis carries any variation");
  }
  s.share.resize(p);
  s.cumulative.resize(p);
  double running = 0.0;
  for (std::size_t j = 0; j < p; ++j) {
    s.share[j] = s.eigenvalue[j] / s.total;
    running += s.eigenvalue[j];
    s.cumulative[j] = running / s.total;
  }
  s.broken_stick = broken_stick(c.axes);
  return s;
}

}  // namespace pcoa::plot
