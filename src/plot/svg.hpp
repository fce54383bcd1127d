// The picture: one SVG document with the objects on two axes, coloured and
// shaped by their groups, and the scree plot of the axes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/biplot.hpp"
#include "plot/coordinates.hpp"
#include "plot/shares.hpp"
#include "shared/palette.hpp"

namespace pcoa::plot {

enum class LabelMode { automatic, all, none };

// A categorical column: each object's level, or -1 where it has none.
struct Grouping {
  std::string column;
  std::vector<std::string> levels;  // in the order they first appear
  std::vector<int> level;           // per object
};

// A numeric column: each object's value, NaN where it has none.
struct Gradient {
  std::string column;
  std::vector<double> value;
};

struct Picture {
  std::string heading;              // shown above the panels
  int width = 0;                    // pixels; 0: as wide as the panels need
  int height = 0;                   // pixels; 0: the usual height
  int axis_x = 1;                   // horizontal axis of the scatter
  int axis_y = 2;                   // vertical axis of the scatter
  std::vector<std::string> labels;  // label of object i at i-1; empty: its number
  LabelMode label_mode = LabelMode::automatic;
  std::optional<Grouping> colour;  // colour by groups,
  std::optional<Gradient> shade;   // or by a value on a continuous scale
  std::optional<Grouping> shape;
  // The groups whose spread is drawn: each one's 95 % dispersion ellipse
  // and convex hull.
  std::optional<Grouping> spread;
  bool ellipses = false;
  bool hulls = false;
  // Arrows of descriptors or fitted vectors, and centroids of factors.
  std::optional<Biplot> biplot;
};

inline constexpr int DEFAULT_WIDTH = 1000;
inline constexpr int DEFAULT_HEIGHT = 540;
inline constexpr int LEAST_WIDTH = 500;
inline constexpr int LEAST_HEIGHT = 320;
// The scree panel shows this many axes, and one bar for all the others.
inline constexpr int SCREE_AXES = 20;

struct Drawing {
  std::string svg;
  int width = 0, height = 0;
  int labels_wanted = 0;  // labels that had a text
  int labels_drawn = 0;
  int colours_repeated = 0;  // groups beyond the palette, drawn in colours used already
  int shapes_repeated = 0;
};

// The whole document.  With fewer than two axes the scatter panel holds a
// note instead of points; the axes of the picture must exist otherwise.
Drawing render_svg(const Coordinates& c, const AxisShares& s, const Picture& picture);

// Text made safe for an XML document: markup characters as entities,
// control characters and bytes that are not UTF-8 as '?'.
std::string xml_text(std::string_view text);

// "Axis 1 (41.3 %)".
std::string axis_title(int axis, double share);


}  // namespace pcoa::plot
