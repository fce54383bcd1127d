#include "shared/groups.hpp"

#include <algorithm>
#include <cmath>

namespace pcoa {

Ellipse dispersion_ellipse(const std::vector<Point>& points, double conf) {
  Ellipse e;
  const double n = static_cast<double>(points.size());
  double sx = 0.0, sy = 0.0;
  for (const Point& p : points) {
    sx += p.x;
    sy += p.y;
  }
  e.centre = {sx / n, sy / n};
  double xx = 0.0, xy = 0.0, yy = 0.0;
  for (const Point& p : points) {
    double dx = p.x - e.centre.x, dy = p.y - e.centre.y;
    xx += dx * dx;
    xy += dx * dy;
    yy += dy * dy;
  }
  e.cxx = xx / (n - 1);
  e.cxy = xy / (n - 1);
  e.cyy = yy / (n - 1);
  // On two degrees of freedom the chi-square distribution is exponential
  // with mean 2, so its quantile of conf is -2 log(1 - conf).
  e.scale = std::sqrt(-2.0 * std::log1p(-conf));
  // The eigenvalues of the 2 x 2 covariance, the smaller one formed as the
  // determinant over the larger to keep its digits when the group is thin.
  double half_trace = (e.cxx + e.cyy) / 2;
  double root = std::hypot((e.cxx - e.cyy) / 2, e.cxy);
  double large = half_trace + root;
  double det = e.cxx * e.cyy - e.cxy * e.cxy;
  double small = large > 0.0 ? std::max(det / large, 0.0) : 0.0;
  e.major = e.scale * std::sqrt(large);
  e.minor = e.scale * std::sqrt(small);
  e.angle = 0.5 * std::atan2(2 * e.cxy, e.cxx - e.cyy);
  return e;
}

std::vector<Point> convex_hull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  auto cross = [](const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // The lower chain left to right, then the upper chain back.
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (const Point& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

}  // namespace pcoa
