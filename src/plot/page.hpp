// The interactive page: one self-contained HTML file that shows the
// ordination on any two or three axes, coloured by any metadata column,
// with hover, zoom, pan, rotation and the scree plot.  It asks for nothing
// outside itself: its script, style and data are inline, and its security
// policy forbids every request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/biplot.hpp"
#include "plot/coordinates.hpp"
#include "plot/metadata.hpp"
#include "plot/shares.hpp"

namespace pcoa::plot {

struct PageView {
  std::string heading;
  std::vector<std::string> ids;            // one per object
  int axis_x = 1, axis_y = 2, axis_z = 0;  // axis_z 0: two dimensions
  std::string colour_by;                   // empty: one colour
  const BiplotTable* biplot = nullptr;     // the variables of a biplot, if any
  int biplot_count = 0;                    // how many of them it draws
};

// metadata and rows (the metadata row of each object) may be absent.
std::string render_page(const Coordinates& c, const AxisShares& s, const PageView& view,
                        const Metadata* metadata, const std::vector<std::size_t>& rows);

// The script and the style sheet the page holds, from src/plot/page.
extern const std::string_view PAGE_SCRIPT;
extern const std::string_view PAGE_STYLE;

}  // namespace pcoa::plot
