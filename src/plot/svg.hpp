// The picture: one SVG document with the objects on two axes and the
// scree plot of all axes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/coordinates.hpp"
#include "plot/shares.hpp"

namespace pcoa::plot {

struct Picture {
  std::string_view title;           // shown above the panels (the input's name)
  int axis_x = 1;                   // horizontal axis of the scatter
  int axis_y = 2;                   // vertical axis of the scatter
  std::vector<std::string> labels;  // label of object i at i-1; empty: its number
};

// Canvas and panel geometry, in pixels.
inline constexpr int CANVAS_WIDTH = 1000;
inline constexpr int CANVAS_HEIGHT = 540;

// The whole document.  With fewer than two axes the scatter panel holds a
// note instead of points; the axes of the picture must exist otherwise.
std::string render_svg(const Coordinates& c, const AxisShares& s, const Picture& picture);

// Text made safe for an XML document: markup characters as entities,
// control characters and bytes that are not UTF-8 as '?'.
std::string xml_text(std::string_view text);

// "Axis 1 (41.3 %)".
std::string axis_title(int axis, double share);

}  // namespace pcoa::plot
