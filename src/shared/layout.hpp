// Where the labels of the points go: beside their point, inside the frame,
// clear of every other label and of every point.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/groups.hpp"

namespace pcoa {

struct Box {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;

  bool overlaps(const Box& b) const {
    return left < b.right && b.left < right && top < b.bottom && b.top < bottom;
  }
};

// The width in pixels that text takes at font_size in a sans-serif font,
// estimated from above: each character at the advance of the widest common
// faces, and every character outside ASCII as wide as the font is high.
double text_width(std::string_view text, double font_size);

struct PlacedLabel {
  Box box;
  double x = 0.0, y = 0.0;  // the text's anchor: the start of its baseline
};

// For each point (in pixels, y down) the place of its label, or nothing
// where it is left out.  avoid_overlap: a label is drawn only where it
// overlaps no drawn label and no point but its own (the points of largest
// distance from the centre of the frame placed first); otherwise every
// label is drawn, at the place of least overlap.  Every placed label lies
// inside frame.  An empty label is never placed.
//
// outward, when given, has one direction per point (in pixels, y down): a
// point with a direction other than (0, 0) is a mark whose label must be
// read, an arrow's tip or a centroid.  Those labels are placed before all
// others and always drawn, each at the free place that lies most in its
// direction from the point, or where it overlaps least.
std::vector<std::optional<PlacedLabel>> place_labels(const std::vector<Point>& points,
                                                     const std::vector<std::string>& labels,
                                                     const Box& frame, double font_size,
                                                     double point_radius, bool avoid_overlap,
                                                     const std::vector<Point>& outward = {});

}  // namespace pcoa
