// The spread of a group of points on two axes: its dispersion ellipse and
// its convex hull.
#pragma once

#include <utility>
#include <vector>

namespace pcoa {

struct Point {
  double x = 0.0, y = 0.0;
};

// The ellipse that holds a share conf of a bivariate normal with the
// group's mean and covariance (the covariance over n - 1): centre, the
// covariance itself, the scale sqrt(chi-square quantile of conf on two
// degrees of freedom), and the semi-axes scale * sqrt(eigenvalue) with the
// angle of the major one from the first axis, in radians.
struct Ellipse {
  Point centre;
  double cxx = 0.0, cxy = 0.0, cyy = 0.0;
  double scale = 0.0;
  double major = 0.0, minor = 0.0;
  double angle = 0.0;
};

// The fewest points a group needs for an ellipse; two give a covariance of
// rank one, and the ellipse is the segment between them, stretched.
inline constexpr std::size_t ELLIPSE_LEAST_POINTS = 2;

// conf in (0, 1); points holds at least ELLIPSE_LEAST_POINTS.
Ellipse dispersion_ellipse(const std::vector<Point>& points, double conf = 0.95);

// The corners of the convex hull, counter-clockwise from the lowest-left
// point, without collinear points; fewer than three for degenerate groups.
std::vector<Point> convex_hull(std::vector<Point> points);

}  // namespace pcoa
