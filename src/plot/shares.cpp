#include "plot/shares.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/failure.hpp"
#include "shared/figures.hpp"

namespace pcoa::plot {

AxisShares shares_of(const std::vector<double>& eigenvalues, int axes, std::string_view name) {
  // The shares are ratios: those of the eigenvalues brought near 1, whose
  // sums cannot overflow.
  std::vector<double> scaled = eigenvalues;
  const double scale = unit_scale(eigenvalues);
  for (double& e : scaled) e *= scale;
  const Figures f = derive_figures(scaled.data(), static_cast<int>(scaled.size()));
  if (f.positive == 0) {
    fail(STATUS_UNDRAWABLE, name.empty()
                                ? std::string("every coordinate is zero: no axis carries any "
                                              "variation")
                                : std::string(name) + ": no positive eigenvalue");
  }
  const auto k = static_cast<std::ptrdiff_t>(axes);
  AxisShares s;
  s.eigenvalue.assign(eigenvalues.begin(), eigenvalues.begin() + k);
  s.share.assign(f.proportion.begin(), f.proportion.begin() + k);
  s.cumulative.assign(f.cumulative.begin(), f.cumulative.begin() + k);
  s.broken_stick.assign(f.broken_stick.begin(), f.broken_stick.begin() + k);
  return s;
}

AxisShares axis_shares(const Coordinates& c) {
  // Sums of squares of the coordinates brought near 1: the same shares,
  // whatever the coordinates' size.
  const double scale = unit_scale(c.values);
  std::vector<double> eigenvalue(static_cast<std::size_t>(c.axes), 0.0);
  for (int j = 1; j <= c.axes; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= c.objects; ++i) {
      double x = c(i, j) * scale;
      sum += x * x;
    }
    eigenvalue[static_cast<std::size_t>(j - 1)] = sum;
  }
  AxisShares s = shares_of(eigenvalue, c.axes, "");
  // The eigenvalues in the coordinates' own units (exactly, short of
  // overflow).
  for (double& e : s.eigenvalue) e = e / scale / scale;
  return s;
}

}  // namespace pcoa::plot
