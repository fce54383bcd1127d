#include "shared/layout.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace pcoa {

namespace {

// Advances in ems, rounded up from the wider of the usual sans-serif faces.
double advance(unsigned char c) {
  if (c == ' ') return 0.33;
  if (std::string_view("iljIt.,:;'|!()[]f").find(static_cast<char>(c)) != std::string_view::npos)
    return 0.4;
  if (std::string_view("mwMW@%").find(static_cast<char>(c)) != std::string_view::npos) return 1.0;
  if (c >= 'A' && c <= 'Z') return 0.8;
  return 0.66;
}

// A grid of buckets over the frame, so that the search for what a box
// would touch looks at its neighbourhood alone.
class Grid {
 public:
  Grid(const Box& frame, double cell) : frame_(frame), cell_(cell) {
    cols_ = std::max(1, static_cast<int>(std::ceil((frame.right - frame.left) / cell)));
    rows_ = std::max(1, static_cast<int>(std::ceil((frame.bottom - frame.top) / cell)));
    cells_.resize(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
  }

  void add(const Box& b, std::size_t item) {
    for_cells(b, [&](std::vector<std::size_t>& cell) { cell.push_back(item); });
  }

  // Calls f(item) for every item whose cells meet the box's (an item may
  // come more than once).
  template <typename F>
  void near(const Box& b, F&& f) const {
    const_cast<Grid*>(this)->for_cells(b, [&](std::vector<std::size_t>& cell) {
      for (std::size_t item : cell) f(item);
    });
  }

 private:
  int clamp_col(double x) const {
    return std::clamp(static_cast<int>(std::floor((x - frame_.left) / cell_)), 0, cols_ - 1);
  }
  int clamp_row(double y) const {
    return std::clamp(static_cast<int>(std::floor((y - frame_.top) / cell_)), 0, rows_ - 1);
  }
  template <typename F>
  void for_cells(const Box& b, F&& f) {
    for (int r = clamp_row(b.top); r <= clamp_row(b.bottom); ++r) {
      for (int c = clamp_col(b.left); c <= clamp_col(b.right); ++c) {
        f(cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
                 static_cast<std::size_t>(c)]);
      }
    }
  }

  Box frame_;
  double cell_;
  int cols_ = 1, rows_ = 1;
  std::vector<std::vector<std::size_t>> cells_;
};

}  // namespace

double text_width(std::string_view text, double font_size) {
  double ems = 0.0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      ems += advance(c);
    } else if ((c & 0xC0) != 0x80) {
      ems += 1.0;  // the first byte of a character outside ASCII
    }
  }
  return ems * font_size;
}

std::vector<std::optional<PlacedLabel>> place_labels(const std::vector<Point>& points,
                                                     const std::vector<std::string>& labels,
                                                     const Box& frame, double font_size,
                                                     double point_radius, bool avoid_overlap,
                                                     const std::vector<Point>& outward) {
  const std::size_t n = points.size();
  std::vector<std::optional<PlacedLabel>> placed(n);
  // The text box: its height from above the cap line to below the
  // descenders; a small gap keeps neighbours apart.
  const double ascent = 0.95 * font_size, descent = 0.3 * font_size, gap = 2.0;
  const double reach = point_radius + gap;

  Grid points_grid(frame, 4 * font_size);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = points[i];
    points_grid.add(
        {p.x - point_radius, p.y - point_radius, p.x + point_radius, p.y + point_radius}, i);
  }
  Grid labels_grid(frame, 4 * font_size);
  std::vector<Box> boxes;

  // The most distant points from the frame's centre first: the outliers a
  // reader looks for keep their labels.
  const double cx = (frame.left + frame.right) / 2, cy = (frame.top + frame.bottom) / 2;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto marked = [&](std::size_t i) {
    return i < outward.size() && (outward[i].x != 0.0 || outward[i].y != 0.0);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (marked(a) != marked(b)) return marked(a);
    if (marked(a)) return false;
    return std::hypot(points[a].x - cx, points[a].y - cy) >
           std::hypot(points[b].x - cx, points[b].y - cy);
  });

  for (std::size_t i : order) {
    if (i >= labels.size() || labels[i].empty()) continue;
    const Point& p = points[i];
    const double w = text_width(labels[i], font_size) + gap;
    const double h = ascent + descent;
    if (w > frame.right - frame.left || h > frame.bottom - frame.top) continue;
    // Candidates: right, left, above, below, then the four corners; each
    // box moved inside the frame.
    Box candidates[] = {
        {p.x + reach, p.y - h / 2, p.x + reach + w, p.y + h / 2},
        {p.x - reach - w, p.y - h / 2, p.x - reach, p.y + h / 2},
        {p.x - w / 2, p.y - reach - h, p.x + w / 2, p.y - reach},
        {p.x - w / 2, p.y + reach, p.x + w / 2, p.y + reach + h},
        {p.x + reach * 0.7, p.y - reach * 0.7 - h, p.x + reach * 0.7 + w, p.y - reach * 0.7},
        {p.x - reach * 0.7 - w, p.y - reach * 0.7 - h, p.x - reach * 0.7, p.y - reach * 0.7},
        {p.x + reach * 0.7, p.y + reach * 0.7, p.x + reach * 0.7 + w, p.y + reach * 0.7 + h},
        {p.x - reach * 0.7 - w, p.y + reach * 0.7, p.x - reach * 0.7, p.y + reach * 0.7 + h},
    };
    const bool must = marked(i);
    if (must) {
      // The places most in the mark's direction first.
      const Point d = outward[i];
      auto along = [&](const Box& b) {
        const double bx = (b.left + b.right) / 2 - p.x, by = (b.top + b.bottom) / 2 - p.y;
        const double length = std::hypot(bx, by);
        return length > 0.0 ? (bx * d.x + by * d.y) / length : 0.0;
      };
      std::stable_sort(std::begin(candidates), std::end(candidates),
                       [&](const Box& a, const Box& b) { return along(a) > along(b); });
    }
    int best_cost = -1;
    Box best{};
    for (Box b : candidates) {
      double dx = std::max(0.0, frame.left + 1 - b.left) - std::max(0.0, b.right - frame.right + 1);
      double dy = std::max(0.0, frame.top + 1 - b.top) - std::max(0.0, b.bottom - frame.bottom + 1);
      b.left += dx;
      b.right += dx;
      b.top += dy;
      b.bottom += dy;
      int cost = 0;
      points_grid.near(b, [&](std::size_t j) {
        const Point& q = points[j];
        Box dot{q.x - point_radius, q.y - point_radius, q.x + point_radius, q.y + point_radius};
        if (dot.overlaps(b)) ++cost;
      });
      labels_grid.near(b, [&](std::size_t j) {
        if (boxes[j].overlaps(b)) cost += 2;
      });
      // The grid hands an item once per shared cell; any count above zero
      // is an overlap all the same.
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best = b;
      }
      if (cost == 0) break;
    }
    if (avoid_overlap && best_cost > 0 && !must) continue;
    placed[i] = PlacedLabel{best, best.left + gap / 2, best.top + ascent};
    labels_grid.add(best, boxes.size());
    boxes.push_back(best);
  }
  return placed;
}

}  // namespace pcoa
