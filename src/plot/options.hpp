// The command line of pcoa-plot.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plot/coordinates.hpp"

namespace pcoa::plot {

struct Options {
  std::string input;
  std::optional<std::string> labels;
  std::optional<std::string> output;  // none: standard output
  int axis_x = 1;
  int axis_y = 2;
  bool axes_given = false;
  int axes_count = UNKNOWN_AXES;
  bool help = false;
};

inline constexpr std::string_view USAGE =
    "usage: pcoa-plot COORDINATES_FILE [--axes I,J] [--labels FILE] [--axes-count K] "
    "[-o OUTPUT.svg]\n";

// Throws a Failure (usage error) for an unknown option, a missing or
// malformed value, an option given twice, or not exactly one input file.
Options parse_options(std::span<const std::string_view> args);

}  // namespace pcoa::plot
