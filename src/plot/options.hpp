// The command line of pcoa-plot.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plot/coordinates.hpp"
#include "plot/svg.hpp"

namespace pcoa::plot {

struct Options {
  std::string input;
  std::optional<std::string> labels;  // a labels file
  LabelMode label_mode = LabelMode::automatic;
  std::optional<std::string> metadata;
  std::optional<std::string> colour_by;
  std::optional<std::string> shape_by;
  bool ellipses = false;
  bool hulls = false;
  std::optional<std::string> title;
  int width = 0;  // 0: as the picture needs
  int height = 0;
  std::optional<std::string> output;  // none: standard output
  int axis_x = 1;
  int axis_y = 2;
  bool axes_given = false;
  int axes_count = UNKNOWN_AXES;
  int biplot = 0;                          // the variables a biplot draws; 0: no biplot
  std::optional<std::string> biplot_from;  // their table; none: found beside the input
  bool replace = false;                    // the new picture takes the place of an old one
  bool help = false;
};

inline constexpr std::string_view USAGE =
    "usage: pcoa-plot COORDINATES_FILE [--axes I,J] [--labels auto|all|none|FILE]\n"
    "                 [--metadata FILE [--colour-by COLUMN] [--shape-by COLUMN]\n"
    "                 [--ellipses] [--hulls]] [--title TEXT] [--width W] [--height H]\n"
    "                 [--biplot [K]] [--biplot-from FILE] [--axes-count K]\n"
    "                 [-o OUTPUT.svg|OUTPUT.html [--replace]]\n";

// Throws a Failure (usage error) for an unknown option, a missing or
// malformed value, an option given twice, or not exactly one input file.
Options parse_options(std::span<const std::string_view> args);

}  // namespace pcoa::plot
