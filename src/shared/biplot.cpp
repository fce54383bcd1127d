/*
 * Ranks variables by strength and finds the one factor that fits their arrows into a window.
 */
#include "shared/biplot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pcoa {

std::vector<std::size_t> strongest(const std::vector<double>& strength, std::size_t k) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < strength.size(); ++i) {
    // A NaN would break the strict ordering that the sort requires.
    if (!std::isnan(strength[i])) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return strength[a] > strength[b]; });
  if (order.size() > k) order.resize(k);
  return order;
}

double arrow_multiplier(const std::vector<Point>& arrows, double x_lo, double x_hi, double y_lo,
                        double y_hi, double fill) {
  if (arrows.empty()) return 1.0;
  double ax_lo = arrows[0].x, ax_hi = arrows[0].x, ay_lo = arrows[0].y, ay_hi = arrows[0].y;
  for (const Point& a : arrows) {
    ax_lo = std::min(ax_lo, a.x);
    ax_hi = std::max(ax_hi, a.x);
    ay_lo = std::min(ay_lo, a.y);
    ay_hi = std::max(ay_hi, a.y);
  }
  // Each side over the arrows' reach towards it; a ratio that is not
  // positive and finite (no arrow goes that way) bounds nothing.
  double least = std::numeric_limits<double>::infinity();
  // For the window [-2, 4] x [-3, 3] and arrows (1, 2) and (-0.5, 1), the ratios are 4, 4, -3 and
  // 1.5. The negative one is skipped, and a fill of 0.75 gives 0.75 * 1.5 = 1.125.
  for (const double ratio : {x_lo / ax_lo, x_hi / ax_hi, y_lo / ay_lo, y_hi / ay_hi}) {
    if (std::isfinite(ratio) && ratio > 0.0) least = std::min(least, ratio);
  }
  return std::isfinite(least) ? fill * least : 1.0;
}

}  // namespace pcoa
