/*
 * Draws the picture as one SVG string. render_svg fixes the canvas size, layout divides it into
 * panels, and the panel functions append their elements to a shared Document; since SVG paints in
 * document order, the order of those calls decides what lies on top. Positions in the scatter pass
 * from the coordinates' own units to scaled units and then, through Window, to pixels. Numbers for
 * positions are written by px and outside text by xml_text, which page rendering can use too.
 */
#include "plot/svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "shared/biplot.hpp"
#include "shared/groups.hpp"
#include "shared/layout.hpp"

namespace pcoa::plot {

namespace {

// The scree plot's colours, each used for the marks and again in the legend row under the panel.
constexpr const char* BAR_COLOUR = "#8fb3d9";
constexpr const char* CUMULATIVE_COLOUR = "#b03a2e";
constexpr const char* STICK_COLOUR = "#2e7d32";
// The biplot's marks: apart from the groups' palette and the points' blue.
constexpr const char* ARROW_COLOUR = "#9b1d42";
constexpr const char* CENTROID_COLOUR = "#4a2377";

// printf into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Most results fit the fixed buffer and need one pass. vsnprintf returns the full length even when
// it had to cut, so a longer result, such as a polyline over many axes, is printed again into a
// string of the right size.
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  // A negative count is an encoding error and gives an empty string.
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buffer)
    return std::string(buffer, static_cast<std::size_t>(n));
  // One byte more than the text, for the terminating zero that vsnprintf writes; the resize below
  // drops it.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  // The first pass used up the argument list, so it has to be started anew.
  va_start(args, pattern);
  std::vsnprintf(big.data(), big.size(), pattern, args);
  va_end(args);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// A pixel position: two decimals are far below what the eye or a
// renderer resolves.  Adding 0.0 turns a negative zero into zero.
std::string px(double v) { return format("%.2f", v + 0.0); }

// A step of 1, 2 or 5 times a power of ten that cuts span into about
// `parts` intervals.
double nice_step(double span, double parts) {
  // The span must be above zero for the logarithm to be finite. A span of 1.1 in 6 parts gives raw
  // 0.183, magnitude 0.1 and norm 1.83, so the step is 0.2.
  double raw = span / parts;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  // norm lies from 1 up to 10; from 7.5 on, the nearest round step is the next power of ten.
  double factor = norm < 1.5 ? 1.0 : norm < 3.5 ? 2.0 : norm < 7.5 ? 5.0 : 10.0;
  return factor * magnitude;
}

// Decimals that show every multiple of step exactly.
int step_decimals(double step) {
  // A step of 0.2 has logarithm -0.7, whose floor -1 gives one decimal; 20 gives none. The small
  // addition keeps a step such as 0.001 from falling just below -3 through rounding and gaining a
  // decimal.
  int d = static_cast<int>(-std::floor(std::log10(step) + 1e-9));
  return d > 0 ? d : 0;
}

std::string tick_label(double value, int decimals) { return format("%.*f", decimals, value + 0.0); }

// Gathers the output one line at a time. take moves the text out, so it is called once, after the
// last line.
class Document {
 public:
  void line(const std::string& s) {
    out_ += s;
    out_ += '\n';
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Where the panels go on a canvas of the picture's size.
struct Layout {
  // Pixels from the canvas's top left corner. layout sets the sizes and the legend and scree
  // positions; scatter_left and the two tops keep the values given here.
  double width = 0, height = 0;
  double scatter_left = 80, scatter_top = 60, scatter_size = 400;
  double legend_left = 0, legend_width = 0;
  double scree_left = 0, scree_top = 60, scree_width = 0, scree_height = 400;
};

// Shares the width between a square scatter, the legend beside it and the scree plot. At 1100 by
// 540 without a legend, across is 890 and panel_height 400: the scatter takes 400, and the scree
// plot runs from 580 to 1070.
Layout layout(int width, int height, double legend_width) {
  Layout l;
  l.width = width;
  l.height = height;
  // The panels start 60 pixels down, which leaves 80 below them for tick labels, axis titles and
  // the scree plot's legend.
  const double panel_height = height - 140.0;
  const double across = width - 80.0 - legend_width - 100.0 - 30.0;
  // The scree plot gets what a full-height square leaves, but at least two fifths. At a width of
  // 800 and height of 540, across is 590, so it gets 236 and the scatter shrinks to a square of
  // 354.
  l.scree_width = std::max(across - panel_height, across * 0.4);
  l.scatter_size = std::min(across - l.scree_width, panel_height);
  l.scree_height = panel_height;
  l.legend_left = l.scatter_left + l.scatter_size + 20;
  l.legend_width = legend_width;
  l.scree_left = l.scatter_left + l.scatter_size + legend_width + 100;
  // Measured back from the right edge, which keeps a margin of 30 pixels there.
  l.scree_width = width - 30.0 - l.scree_left;
  return l;
}

// The window of data shown in the square scatter area: centred on the data
// with the origin included, the same scale on both axes.
struct Window {
  double left, top, size;  // the area, in pixels
  double cx, cy;           // data point at the centre of the area
  double scale;            // pixels per unit, on both axes
  double half;             // half the side of the window, in data units

  // cx lands in the middle of the area and cx + half on its right edge, as half * scale is size /
  // 2.
  double x(double v) const { return left + size / 2 + (v - cx) * scale; }
  // Subtracted, because pixels count downwards while data values grow upwards.
  double y(double v) const { return top + size / 2 - (v - cy) * scale; }
};

// lo and hi: the extent to show on each axis.
Window scatter_window(const Layout& l, Point lo, Point hi) {
  // Stretched to take in zero, since the origin lines are drawn through the area and the biplot's
  // arrows start there.
  lo = {std::min(lo.x, 0.0), std::min(lo.y, 0.0)};
  hi = {std::max(hi.x, 0.0), std::max(hi.y, 0.0)};
  // The wider of the two extents sets the scale of both axes, so distances on the plot can be
  // compared in any direction.
  double span = std::max(hi.x - lo.x, hi.y - lo.y);
  // With every extent at zero the scale would divide by zero; a span of 1 stands in. Written as a
  // negation so that NaN is caught too.
  if (!(span > 0.0)) span = 1.0;
  Window w{};
  w.left = l.scatter_left;
  w.top = l.scatter_top;
  w.size = l.scatter_size;
  w.cx = (lo.x + hi.x) / 2;
  w.cy = (lo.y + hi.y) / 2;
  w.half = span * 0.55;  // a margin of a tenth of the span around the points
  // For an extent from -1 to 1 across, half is 1.1, and an area of 400 pixels gets 400 / 2.2,
  // about 182 pixels per unit.
  w.scale = w.size / (2 * w.half);
  return w;
}


// A point's mark: a circle, or one of seven other shapes of about the same
// area, centred on (x, y).
std::string mark(int shape, double x, double y, double r, const std::string& fill) {
  const char* stroke = " stroke=\"#222222\" stroke-width=\"0.5\"";
  // A missing level arrives as -1 and is drawn as a circle, the same as shape 0.
  if (shape <= 0) {
    // The strings made by px live until the end of the whole expression, so their c_str() pointers
    // hold throughout the call. The same pattern is used all through the drawing code.
    return format("<circle cx=\"%s\" cy=\"%s\" r=\"%s\" fill=\"%s\"%s/>", px(x).c_str(),
                  px(y).c_str(), px(r).c_str(), fill.c_str(), stroke);
  }
  std::vector<std::pair<double, double>> corners;
  // Corners lie clockwise on a circle around the centre, the first straight above it when turn is
  // 0. A turn of a quarter of pi puts a square's sides level.
  auto polygon = [&](int n, double radius, double turn) {
    for (int k = 0; k < n; ++k) {
      double a = turn + 2 * M_PI * k / n;
      corners.emplace_back(x + radius * std::sin(a), y - radius * std::cos(a));
    }
  };
  // Shapes 1 to 7 take the cases in order and shape 8 starts again at the square, so the circle is
  // not reused for high levels. With r = 4 the square's corners lie 5 from the centre: its area is
  // 50, beside the circle's 50.3.
  switch ((shape - 1) % 7) {
    case 0: polygon(4, r * 1.25, M_PI / 4); break;  // square
    case 1: polygon(3, r * 1.45, 0.0); break;       // triangle up
    case 2: polygon(4, r * 1.35, 0.0); break;       // diamond
    case 3: polygon(3, r * 1.45, M_PI); break;      // triangle down
    case 4: {                                       // star
      for (int k = 0; k < 10; ++k) {
        // Ten corners, 36 degrees apart: even ones are the tips at 1.6 r, odd ones the notches at
        // 0.7 r.
        double a = M_PI * k / 5, radius = k % 2 == 0 ? r * 1.6 : r * 0.7;
        corners.emplace_back(x + radius * std::sin(a), y - radius * std::cos(a));
      }
      break;
    }
    case 5: polygon(6, r * 1.2, 0.0); break;  // hexagon
    default: {                                // plus
      // a is the reach of an arm and b half its thickness; the twelve corners go clockwise from
      // the left end of the top arm.
      double a = r * 1.3, b = r * 0.45;
      for (auto [dx, dy] : std::initializer_list<std::pair<double, double>>{{-b, -a},
                                                                            {b, -a},
                                                                            {b, -b},
                                                                            {a, -b},
                                                                            {a, b},
                                                                            {b, b},
                                                                            {b, a},
                                                                            {-b, a},
                                                                            {-b, b},
                                                                            {-a, b},
                                                                            {-a, -b},
                                                                            {-b, -b}}) {
        corners.emplace_back(x + dx, y + dy);
      }
      break;
    }
  }
  std::string d;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    d += (k == 0 ? "M" : " L") + px(corners[k].first) + " " + px(corners[k].second);
  }
  return "<path d=\"" + d + " Z\" fill=\"" + fill + "\"" + stroke + "/>";
}

std::string group_colour(int level) {
  // A negative level stands for a missing value and must be caught before the remainder is used as
  // an index.
  if (level < 0) return MISSING_COLOUR;
  constexpr int n = static_cast<int>(std::size(GROUP_COLOURS));
  // Levels past the palette start again at its first colour; render_svg reports how many do.
  return GROUP_COLOURS[level % n];
}

// Text cut to fit width pixels, an ellipsis marking the cut.
std::string fit_text(std::string_view text, double width, double font_size) {
  if (text_width(text, font_size) <= width) return std::string(text);
  std::string out(text);
  // Measured with the ellipsis on, so that the finished text fits. If even the ellipsis is too
  // wide, the loop ends on an empty string and the ellipsis stands alone.
  while (!out.empty() && text_width(out + "\xE2\x80\xA6", font_size) > width) {
    out.pop_back();
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  }
  return out + "\xE2\x80\xA6";
}

// Equals the font size set on the svg element, which the legend's texts inherit; the widths
// measured with it would be off if one changed without the other.
constexpr double LEGEND_FONT = 12.0;
constexpr double LEGEND_ROW = 17.0;

// The legend's width: room for its widest entry, within bounds.
double legend_width(const Picture& pic) {
  double widest = 0.0;
  auto grouping = [&](const Grouping& g) {
    widest = std::max(widest, text_width(g.column, LEGEND_FONT));
    // unused
    for (const std::string& l : g.levels)
      widest = std::max(widest, text_width(l, LEGEND_FONT) + 22);
  };
  // A picture may have both groupings, stacked in one column, so the wider one decides.
  if (pic.colour) grouping(*pic.colour);
  if (pic.shape) grouping(*pic.shape);
  // At least 90, for the colour bar with its tick labels.
  if (pic.shade) widest = std::max({widest, text_width(pic.shade->column, LEGEND_FONT), 90.0});
  // Zero means there is nothing to explain: the layout then leaves the legend no room and legend
  // draws nothing.
  if (widest == 0.0) return 0.0;
  // A widest entry of 82 gives 90; one of 250 is held to 200, and fit_text then cuts the names
  // that do not fit.
  return std::clamp(widest + 8, 90.0, 200.0);
}

// Draws the colour legend and below it the shape legend. y is the baseline of the next row, shared
// by the helpers below: each moves it down past what it drew. lo and hi are the extremes of the
// shading values, worked out by scatter.
void legend(Document& doc, const Picture& pic, const Layout& l, double lo, double hi) {
  if (l.legend_width == 0.0) return;
  const double left = l.legend_left, width = l.legend_width;
  double y = l.scatter_top + 12;
  const double bottom = l.scatter_top + l.scatter_size;
  doc.line("<g id=\"legend\">");
  auto title = [&](const std::string& text) {
    // The text is cut before it is escaped; the other way round, the cut could fall inside an
    // entity and break the document, and the measured width would be that of the escapes.
    doc.line(format("<text class=\"legend-title\" x=\"%s\" y=\"%s\" font-weight=\"bold\">",
                    px(left).c_str(), px(y).c_str()) +
             xml_text(fit_text(text, width, LEGEND_FONT)) + "</text>");
    y += LEGEND_ROW;
  };
  // Entries while they fit, the last row saying how many more there are.
  auto entries = [&](const Grouping& g, bool by_colour) {
    title(g.column);
    std::vector<std::string> names = g.levels;
    // Objects without a level add one more row, after the named levels.
    bool any_missing = std::find(g.level.begin(), g.level.end(), -1) != g.level.end();
    for (std::size_t k = 0; k < names.size() + (any_missing ? 1 : 0); ++k) {
      bool last_room = y + 2 * LEGEND_ROW > bottom;
      std::size_t left_over = names.size() + (any_missing ? 1 : 0) - k;
      // With ten rows to show and room running out at k = 6, the row reads "and 4 more". A single
      // row left over is drawn itself, as the notice would take the same room.
      if (last_room && left_over > 1) {
        doc.line(format("<text class=\"legend-more\" x=\"%s\" y=\"%s\">", px(left).c_str(),
                        px(y).c_str()) +
                 "\xE2\x80\xA6 and " + std::to_string(left_over) + " more</text>");
        y += LEGEND_ROW;
        return;
      }
      // The index one past the names is the extra row for missing values.
      bool missing = k == names.size();
      int level = missing ? -1 : static_cast<int>(k);
      // The legend of shapes uses one neutral grey, since there the colour tells nothing; the
      // legend of colours uses circles for the same reason.
      std::string colour = by_colour ? group_colour(level) : std::string("#555555");
      int shape = by_colour || missing ? 0 : static_cast<int>(k);
      // The mark's centre sits 4 pixels above the baseline, about the middle of the text's height.
      doc.line("<g class=\"legend-entry\">" + mark(shape, left + 6, y - 4, 4.5, colour) +
               format("<text x=\"%s\" y=\"%s\">", px(left + 18).c_str(), px(y).c_str()) +
               xml_text(fit_text(missing ? "(missing)" : names[k], width - 18, LEGEND_FONT)) +
               "</text></g>");
      y += LEGEND_ROW;
    }
  };
  if (pic.colour) entries(*pic.colour, true);
  if (pic.shade) {
    title(pic.shade->column);
    // The colour bar, the highest value at the top, with five ticks.
    const double bar_top = y - 6, bar_height = std::min(150.0, bottom - bar_top - 30);
    const int steps = 32;
    for (int k = 0; k < steps; ++k) {
      // The value at the middle of the strip: the top one takes 0.984 and the bottom one 0.016, so
      // the bar runs from high to low.
      double t = 1.0 - (k + 0.5) / steps;
      // Strips are half a pixel taller than their spacing, so that neighbours overlap and no seam
      // shows between them.
      doc.line(
          format("<rect class=\"colour-bar\" x=\"%s\" y=\"%s\" width=\"14\" height=\"%s\" "
                 "fill=\"%s\"/>",
                 px(left).c_str(), px(bar_top + bar_height * k / steps).c_str(),
                 px(bar_height / steps + 0.5).c_str(), gradient_colour(t).c_str()));
    }
    // Five values evenly from hi at the top to lo at the bottom: for 0 to 8 they are 8, 6, 4, 2
    // and 0.
    for (int k = 0; k <= 4; ++k) {
      double v = hi - (hi - lo) * k / 4.0;
      double ty = bar_top + bar_height * k / 4.0;
      doc.line(
          format("<g class=\"colour-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
                 "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\">%s</text></g>",
                 px(left + 14).c_str(), px(ty).c_str(), px(left + 18).c_str(), px(ty).c_str(),
                 px(left + 21).c_str(), px(ty + 4).c_str(), format("%.4g", v + 0.0).c_str()));
    }
    y = bar_top + bar_height + 24;
    // NaN marks an object without a value; the row for it appears when there is at least one.
    if (std::any_of(pic.shade->value.begin(), pic.shade->value.end(),
                    [](double v) { return std::isnan(v); })) {
      doc.line("<g class=\"legend-entry\">" + mark(0, left + 6, y - 4, 4.5, MISSING_COLOUR) +
               format("<text x=\"%s\" y=\"%s\">(missing)</text></g>", px(left + 18).c_str(),
                      px(y).c_str()));
      y += LEGEND_ROW;
    }
  }
  if (pic.shape) {
    // Half a row sets the two legends apart; a shape legend on its own starts at the top.
    if (pic.colour || pic.shade) y += LEGEND_ROW / 2;
    entries(*pic.shape, false);
  }
  doc.line("</g>");
}

// The biplot's arrows from the origin and its centroids as crosses; their
// pixels stand in pixels after the n objects', the arrows' first.
void biplot_marks(Document& doc, const Biplot& b, Point origin, const std::vector<Point>& arrows,
                  const std::vector<Point>& pixels, std::size_t n) {
  doc.line("<g id=\"biplot\">");
  for (std::size_t a = 0; a < arrows.size(); ++a) {
    const Point tip = arrows[a];
    const double dx = tip.x - origin.x, dy = tip.y - origin.y, length = std::hypot(dx, dy);
    std::string head;
    // An arrow of no length has no direction to divide out, so it gets no head.
    if (length > 0.0) {
      // A head of 8 pixels, or of the arrow's length when it is shorter.
      const double back = std::min(8.0, length), ux = dx / length, uy = dy / length;
      // The middle of the head's back edge, from which the two corners stand 3.5 pixels off at
      // right angles. For an arrow pointing right with its tip at (100, 50) the base is (92, 50)
      // and the corners are (92, 53.5) and (92, 46.5).
      const Point base{tip.x - back * ux, tip.y - back * uy};
      head = "<path class=\"arrow-head\" d=\"M" + px(tip.x) + " " + px(tip.y) + " L" +
             px(base.x - 3.5 * uy) + " " + px(base.y + 3.5 * ux) + " L" + px(base.x + 3.5 * uy) +
             " " + px(base.y - 3.5 * ux) + " Z\" fill=\"" + ARROW_COLOUR + "\"/>";
    }
    doc.line("<g class=\"arrow\" data-variable=\"" + xml_text(b.arrows[a].name) + "\">" +
             format("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" "
                    "stroke-width=\"1.6\"/>",
                    px(origin.x).c_str(), px(origin.y).c_str(), px(tip.x).c_str(),
                    px(tip.y).c_str(), ARROW_COLOUR) +
             head + "</g>");
  }
  for (std::size_t g = 0; g < b.centroids.size(); ++g) {
    const Point p = pixels[n + arrows.size() + g];
    const double r = 4.5;
    doc.line("<g class=\"centroid\" data-level=\"" + xml_text(b.centroids[g].label) + "\">" +
             "<path d=\"M" + px(p.x - r) + " " + px(p.y - r) + " L" + px(p.x + r) + " " +
             px(p.y + r) + " M" + px(p.x - r) + " " + px(p.y + r) + " L" + px(p.x + r) + " " +
             px(p.y - r) + "\" stroke=\"" + CENTROID_COLOUR + "\" stroke-width=\"2\"/></g>");
  }
  doc.line("</g>");
}

// Draws the scatter panel and its legend; needs at least two axes. Everything that must be seen is
// measured first, because the window, and with it every pixel position, depends on the full
// extent. The painting then goes from back to front: frame and ticks, group outlines, points,
// biplot marks and labels. The label counts are left in out.
void scatter(Document& doc, const Coordinates& c, const AxisShares& s, const Picture& pic,
             const Layout& l, Drawing& out) {
  const std::size_t n = static_cast<std::size_t>(c.objects);
  std::vector<Point> data(n);
  // Starting at zero keeps the origin inside the extent even when the points all lie to one side.
  Point lo{0.0, 0.0}, hi{0.0, 0.0};
  // The points in units of a power of two near their largest magnitude:
  // the window, ellipses and hulls are worked out there, where nothing
  // overflows or underflows, and the ticks show the coordinates' own units.
  std::vector<double> shown(2 * n);
  // Objects and axes are numbered from 1, the vectors from 0.
  for (std::size_t i = 0; i < n; ++i) {
    int object = static_cast<int>(i) + 1;
    shown[2 * i] = c(object, pic.axis_x);
    shown[2 * i + 1] = c(object, pic.axis_y);
  }
  const double unit = unit_scale(shown);
  for (std::size_t i = 0; i < n; ++i) {
    data[i] = {shown[2 * i] * unit, shown[2 * i + 1] * unit};
    lo = {std::min(lo.x, data[i].x), std::min(lo.y, data[i].y)};
    hi = {std::max(hi.x, data[i].x), std::max(hi.y, data[i].y)};
  }

  // Each group's points, and its ellipse, which the window must hold too.
  std::vector<std::vector<Point>> members;
  std::vector<std::optional<Ellipse>> ellipses;
  if (pic.spread) {
    // One list per level, in the order of the levels; an object with level -1 joins none.
    members.resize(pic.spread->levels.size());
    for (std::size_t i = 0; i < n; ++i) {
      int level = pic.spread->level[i];
      if (level >= 0) members[static_cast<std::size_t>(level)].push_back(data[i]);
    }
    // Sized even when no ellipses are asked for, since the drawing loop looks at one entry for
    // each group.
    ellipses.resize(members.size());
    if (pic.ellipses) {
      for (std::size_t g = 0; g < members.size(); ++g) {
        // Too few points for an ellipse: the entry stays empty and none is drawn.
        if (members[g].size() < ELLIPSE_LEAST_POINTS) continue;
        Ellipse e = dispersion_ellipse(members[g]);
        // The half-widths of the ellipse's bounding box.
        double hx = e.scale * std::sqrt(e.cxx), hy = e.scale * std::sqrt(e.cyy);
        // An ellipse can reach beyond its own points; without this its outline could cross the
        // frame.
        lo = {std::min(lo.x, e.centre.x - hx), std::min(lo.y, e.centre.y - hy)};
        hi = {std::max(hi.x, e.centre.x + hx), std::max(hi.y, e.centre.y + hy)};
        ellipses[g] = e;
      }
    }
  }
  // The centroids of fitted factors lie in the window too.
  std::vector<Point> centroids;
  if (pic.biplot) {
    for (const Biplot::Centroid& g : pic.biplot->centroids) {
      // Centroids are positions among the objects, so they take the same unit. The arrows do not:
      // they get a multiplier of their own once the window is known.
      centroids.push_back({g.at.x * unit, g.at.y * unit});
      lo = {std::min(lo.x, centroids.back().x), std::min(lo.y, centroids.back().y)};
      hi = {std::max(hi.x, centroids.back().x), std::max(hi.y, centroids.back().y)};
    }
  }
  // The extent must be complete here, as nothing drawn later can widen the window.
  const Window w = scatter_window(l, lo, hi);
  const double left = w.left, top = w.top, size = w.size;
  const double right = left + size, bottom = top + size;

  doc.line("<g id=\"scatter\">");
  doc.line(
      format("<rect class=\"frame\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
             "stroke=\"#444444\"/>",
             px(left).c_str(), px(top).c_str(), px(size).c_str(), px(size).c_str()));

  // Ticks: the same step on both axes, as the scale is the same.
  double step = nice_step(2 * w.half / unit, 6.0);
  // One count of decimals for all the ticks, so that their labels line up: a step of 0.5 gives 1.0
  // beside 0.5.
  int decimals = step_decimals(step);
  // The whole multiples of step inside the window, found in the coordinates' own units. With
  // centre 0, half 1.1, unit 1 and step 0.5 they run from -2 to 2, the ticks -1 to 1. Counting in
  // whole numbers keeps rounding errors from adding up along the axis.
  auto ticks = [&](double centre) {
    std::vector<long long> k;
    long long first = static_cast<long long>(std::ceil((centre - w.half) / unit / step));
    long long last = static_cast<long long>(std::floor((centre + w.half) / unit / step));
    for (long long i = first; i <= last; ++i) k.push_back(i);
    return k;
  };
  for (long long i : ticks(w.cx)) {
    double value = static_cast<double>(i) * step;
    // The label shows the value itself, but the window works in scaled units, so the position
    // needs unit again.
    double x = w.x(value * unit);
    doc.line(
        format("<g class=\"x-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text></g>",
               px(x).c_str(), px(bottom).c_str(), px(x).c_str(), px(bottom + 5).c_str(),
               px(x).c_str(), px(bottom + 18).c_str(), tick_label(value, decimals).c_str()));
  }
  for (long long i : ticks(w.cy)) {
    double value = static_cast<double>(i) * step;
    double y = w.y(value * unit);
    doc.line(
        format("<g class=\"y-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\" text-anchor=\"end\">%s</text></g>",
               px(left - 5).c_str(), px(y).c_str(), px(left).c_str(), px(y).c_str(),
               px(left - 8).c_str(), px(y + 4).c_str(), tick_label(value, decimals).c_str()));
  }

  // The origin: dashed lines through zero on both axes.
  double ox = w.x(0.0), oy = w.y(0.0);
  doc.line(
      format("<line class=\"origin\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#999999\" "
             "stroke-dasharray=\"4 3\"/>",
             px(ox).c_str(), px(top).c_str(), px(ox).c_str(), px(bottom).c_str()));
  doc.line(
      format("<line class=\"origin\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#999999\" "
             "stroke-dasharray=\"4 3\"/>",
             px(left).c_str(), px(oy).c_str(), px(right).c_str(), px(oy).c_str()));

  // Axes count from 1 and shares from 0. The shares must reach as far as the two axes drawn.
  std::size_t ix = static_cast<std::size_t>(pic.axis_x - 1);
  std::size_t iy = static_cast<std::size_t>(pic.axis_y - 1);
  doc.line(
      format("<text class=\"x-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\">%s</text>",
             px(left + size / 2).c_str(), px(bottom + 40).c_str(),
             xml_text(axis_title(pic.axis_x, s.share[ix])).c_str()));
  // The title is turned about its own anchor point, so it stays at the place computed here.
  double ty = top + size / 2, tx = left - 52;
  doc.line(
      format("<text class=\"y-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\" transform=\"rotate(-90 %s %s)\">%s</text>",
             px(tx).c_str(), px(ty).c_str(), px(tx).c_str(), px(ty).c_str(),
             xml_text(axis_title(pic.axis_y, s.share[iy])).c_str()));

  // The groups' spread, under the points.  A group is drawn in its colour
  // when the colours are its levels.
  const bool spread_coloured = pic.spread && pic.colour && pic.spread->column == pic.colour->column;
  // Without a grouping members is empty, so pic.spread is not touched.
  for (std::size_t g = 0; g < members.size(); ++g) {
    std::string colour = spread_coloured ? group_colour(static_cast<int>(g)) : "#555555";
    std::string name = xml_text(pic.spread->levels[g]);
    if (pic.hulls) {
      std::vector<Point> hull = convex_hull(members[g]);
      // A group of one or two points encloses no area, so there is no outline to draw.
      if (hull.size() >= 3) {
        std::string points;
        for (const Point& p : hull) {
          if (!points.empty()) points += ' ';
          points += px(w.x(p.x)) + "," + px(w.y(p.y));
        }
        doc.line("<polygon class=\"hull\" data-group=\"" + name + "\" points=\"" + points +
                 "\" fill=\"" + colour + "\" fill-opacity=\"0.08\" stroke=\"" + colour +
                 "\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\"/>");
      }
    }
    if (ellipses[g]) {
      const Ellipse& e = *ellipses[g];
      // The y axis runs down the page, so the angle turns the other way.
      double degrees = -e.angle * 180.0 / M_PI;
      std::string cx = px(w.x(e.centre.x)), cy = px(w.y(e.centre.y));
      // One scale serves both axes, so the two radii can be converted alike and the angle needs no
      // correction.
      doc.line("<ellipse class=\"ellipse\" data-group=\"" + name + "\" cx=\"" + cx + "\" cy=\"" +
               cy + "\" rx=\"" + px(e.major * w.scale) + "\" ry=\"" + px(e.minor * w.scale) +
               "\" transform=\"rotate(" + format("%.4f", degrees + 0.0) + " " + cx + " " + cy +
               ")\" fill=\"" + colour + "\" fill-opacity=\"0.10\" stroke=\"" + colour +
               "\" stroke-width=\"1.5\"/>");
    }
  }

  // Points, then their labels above every point.
  const double radius = 3.5, font = 11.0;
  // pixels and labels begin with the objects; the biplot's arrows and then its centroids are
  // appended below. Later loops tell the three apart by index alone.
  std::vector<Point> pixels(n);
  std::vector<std::string> labels(n);
  double shade_lo = 0.0, shade_hi = 0.0;
  // The lowest and highest values, leaving out NaN. When there is no value at all both stay 0.
  if (pic.shade) {
    bool first = true;
    for (double v : pic.shade->value) {
      if (std::isnan(v)) continue;
      // The first value replaces the starting zeros; otherwise a column from 5 to 9 would appear
      // to begin at 0.
      shade_lo = first ? v : std::min(shade_lo, v);
      shade_hi = first ? v : std::max(shade_hi, v);
      first = false;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    pixels[i] = {w.x(data[i].x), w.y(data[i].y)};
    if (pic.label_mode != LabelMode::none) {
      // The list of labels may be shorter than the objects or have gaps; the object's number, from
      // 1, then serves as its label.
      labels[i] = i < pic.labels.size() ? pic.labels[i] : std::string();
      if (labels[i].empty()) labels[i] = std::to_string(i + 1);
    }
  }
  // The biplot's arrow tips and centroids, in pixels after the objects,
  // their labels placed first and always, away from the origin.
  std::vector<Point> outward(n, Point{0.0, 0.0});
  std::vector<Point> arrows;
  const Point origin{w.x(0.0), w.y(0.0)};
  // The direction from the origin as a vector of length 1. A mark on the origin itself has none
  // and gets straight up, which is negative in pixels.
  auto away = [&](const Point& p) {
    const double dx = p.x - origin.x, dy = p.y - origin.y, length = std::hypot(dx, dy);
    return length > 0.0 ? Point{dx / length, dy / length} : Point{0.0, -1.0};
  };
  if (pic.biplot) {
    std::vector<Point> ends;
    for (const Biplot::Arrow& a : pic.biplot->arrows) ends.push_back(a.end);
    // One factor for all the arrows, worked out from the window's four edges, so their lengths
    // stay in proportion to each other.
    const double times =
        arrow_multiplier(ends, w.cx - w.half, w.cx + w.half, w.cy - w.half, w.cy + w.half);
    for (std::size_t a = 0; a < ends.size(); ++a) {
      // pixels, labels and outward must each grow by one entry per mark, in the same order, or the
      // labels would land on other marks.
      arrows.push_back({w.x(times * ends[a].x), w.y(times * ends[a].y)});
      pixels.push_back(arrows.back());
      labels.push_back(pic.biplot->arrows[a].name);
      outward.push_back(away(arrows.back()));
    }
    for (std::size_t g = 0; g < centroids.size(); ++g) {
      pixels.push_back({w.x(centroids[g].x), w.y(centroids[g].y)});
      labels.push_back(pic.biplot->centroids[g].label);
      outward.push_back(away(pixels.back()));
    }
  }
  // The result runs parallel to pixels; an empty entry means the label is not drawn.
  const std::vector<std::optional<PlacedLabel>> placed =
      place_labels(pixels, labels, {left, top, right, bottom}, font, radius,
                   pic.label_mode == LabelMode::automatic, outward);
  for (std::size_t i = 0; i < n; ++i) {
    std::string fill = "#1f4e79";
    if (pic.colour) fill = group_colour(pic.colour->level[i]);
    // Shading comes after the group colours and overrides them when both are set.
    if (pic.shade) {
      double v = pic.shade->value[i];
      // In a column from 2 to 10 a value of 4 lands at 0.25 of the gradient. When the values are
      // all equal the division would be by zero, so the middle colour is used.
      fill =
          std::isnan(v)
              ? MISSING_COLOUR
              : gradient_colour(shade_hi > shade_lo ? (v - shade_lo) / (shade_hi - shade_lo) : 0.5);
    }
    int shape = pic.shape ? pic.shape->level[i] : 0;
    // Objects whose label finds no place still get their mark, with an id numbered from 1.
    doc.line(format("<g class=\"object\" id=\"object-%zu\">", i + 1) +
             mark(shape, pixels[i].x, pixels[i].y, radius, fill) + "</g>");
  }
  // After the points, so that arrows and crosses are not hidden under them.
  if (pic.biplot) biplot_marks(doc, *pic.biplot, origin, arrows, pixels, n);
  out.labels_wanted = 0;
  out.labels_drawn = 0;
  // The biplot's labels are drawn here but left out of the two counts, which speak of objects
  // alone.
  for (std::size_t i = n; i < placed.size(); ++i) {
    if (!placed[i]) continue;
    const bool arrow = i < n + arrows.size();
    doc.line(format("<text class=\"%s\" x=\"%s\" y=\"%s\" font-size=\"11\" fill=\"%s\">",
                    arrow ? "arrow-label" : "centroid-label", px(placed[i]->x).c_str(),
                    px(placed[i]->y).c_str(), arrow ? ARROW_COLOUR : CENTROID_COLOUR) +
             xml_text(labels[i]) + "</text>");
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Labels are empty here when the mode is none, so none count as wanted.
    if (labels[i].empty()) continue;
    ++out.labels_wanted;
    if (!placed[i]) continue;
    ++out.labels_drawn;
    doc.line(format("<text class=\"label\" data-object=\"%zu\" x=\"%s\" y=\"%s\" "
                    "font-size=\"11\">",
                    i + 1, px(placed[i]->x).c_str(), px(placed[i]->y).c_str()) +
             xml_text(labels[i]) + "</text>");
  }
  doc.line("</g>");
  // Called from here because the colour bar needs the extremes found above; it stands outside the
  // scatter's own group.
  legend(doc, pic, l, shade_lo, shade_hi);
}

// Fills the scatter's square with a note when there is a single axis. It keeps the group's id and
// the frame's place, so the rest of the picture is laid out as usual.
void scatter_note(Document& doc, const Layout& l) {
  const double cx = l.scatter_left + l.scatter_size / 2, cy = l.scatter_top + l.scatter_size / 2;
  doc.line("<g id=\"scatter\">");
  doc.line(
      format("<rect class=\"frame\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
             "stroke=\"#bbbbbb\" stroke-dasharray=\"6 4\"/>",
             px(l.scatter_left).c_str(), px(l.scatter_top).c_str(), px(l.scatter_size).c_str(),
             px(l.scatter_size).c_str()));
  doc.line(
      format("<text class=\"note\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"14\">"
             "<tspan x=\"%s\">The file holds only one axis:</tspan>"
             "<tspan x=\"%s\" dy=\"20\">no scatter of two axes can be drawn.</tspan></text>",
             px(cx).c_str(), px(cy - 10).c_str(), px(cx).c_str(), px(cx).c_str()));
  doc.line("</g>");
}

// Draws the shares as bars, with the cumulative and broken-stick series over them. A long list is
// first cut to SCREE_AXES entries plus one that gathers the others; all the drawing below uses the
// shortened copy s, and p counts its entries.
void scree(Document& doc, const AxisShares& all, const Layout& l) {
  // The first axes, and one bar that holds the rest.
  const int axes = static_cast<int>(all.share.size());
  // One axis beyond SCREE_AXES is shown as itself, since a bar for the rest would take the same
  // room.
  const bool rest = axes > SCREE_AXES + 1;
  AxisShares s = all;
  if (rest) {
    const std::size_t k = SCREE_AXES;
    double share = 0.0, stick = 0.0;
    for (std::size_t j = k; j < all.share.size(); ++j) {
      share += all.share[j];
      stick += all.broken_stick[j];
    }
    s.share.resize(k + 1);
    s.cumulative.resize(k + 1);
    s.broken_stick.resize(k + 1);
    s.share[k] = share;
    // The running total after the last axis, so it already includes the rest; the two sums must be
    // formed, this one is just read.
    s.cumulative[k] = all.cumulative.back();
    s.broken_stick[k] = stick;
  }
  const int p = static_cast<int>(s.share.size());
  const double left = l.scree_left, top = l.scree_top, width = l.scree_width,
               height = l.scree_height;
  const double bottom = top + height;
  // Needs at least one axis, or the division is by zero.
  const double slot = width / p;
  // The middle of an axis's slot: axis 1 stands half a slot in from the left edge.
  auto x_of = [&](int axis) { return left + (axis - 0.5) * slot; };
  // The panel's full height is a share of 1: in 400 pixels a share of 0.25 stands 100 above the
  // bottom.
  auto y_of = [&](double share) { return bottom - share * height; };

  doc.line("<g id=\"scree\">");
  // The grid goes in before the bars, which then cover it.
  for (int percent = 0; percent <= 100; percent += 20) {
    double y = y_of(percent / 100.0);
    doc.line(
        format("<g class=\"y-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#dddddd\"/><text x=\"%s\" y=\"%s\" text-anchor=\"end\">%d %%</text></g>",
               px(left).c_str(), px(y).c_str(), px(left + width).c_str(), px(y).c_str(),
               px(left - 8).c_str(), px(y + 4).c_str(), percent));
  }
  for (int j = 1; j <= p; ++j) {
    double share = s.share[static_cast<std::size_t>(j - 1)];
    double bar = slot * 0.7;
    bool is_rest = rest && j == p;
    doc.line(
        format("<rect class=\"bar%s\" id=\"bar-%s\" x=\"%s\" y=\"%s\" width=\"%s\" "
               "height=\"%s\" fill=\"%s\"/>",
               is_rest ? " rest" : "", is_rest ? "rest" : std::to_string(j).c_str(),
               px(x_of(j) - bar / 2).c_str(), px(y_of(share)).c_str(), px(bar).c_str(),
               px(share * height).c_str(), is_rest ? "#c9d7e6" : BAR_COLOUR));
  }
  // Drawn after the bars so that they do not cover its lines.
  doc.line(
      format("<rect class=\"frame\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
             "stroke=\"#444444\"/>",
             px(left).c_str(), px(top).c_str(), px(width).c_str(), px(height).c_str()));

  // Axis numbers: all of them while they fit, else every few.
  const int numbered = rest ? p - 1 : p;
  int every = 1;
  // Takes the first spacing that gives at most about ten numbers, 22 pixels or more apart. For 30
  // axes in slots of 15 pixels, 1 and 2 give too many and 5 fits. If none fits, 500 stays.
  for (int candidate : {1, 2, 5, 10, 20, 50, 100, 200, 500}) {
    every = candidate;
    if (numbered / candidate <= 10 && slot * candidate >= 22) break;
  }
  for (int j = 1; j <= numbered; ++j) {
    // Axis 1 is always numbered, then the multiples: 1, 5, 10, 15 and so on.
    if (j != 1 && j % every != 0) continue;
    double x = x_of(j);
    doc.line(
        format("<g class=\"x-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%d</text></g>",
               px(x).c_str(), px(bottom).c_str(), px(x).c_str(), px(bottom + 5).c_str(),
               px(x).c_str(), px(bottom + 18).c_str(), j));
  }
  if (rest) {
    double x = x_of(p);
    // The range is wider than a slot may be, so it ends at the slot's right edge and sits 12
    // pixels below the other numbers.
    doc.line(
        format("<g class=\"rest-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\" text-anchor=\"end\">"
               "%d\xE2\x80\x93%d</text></g>",
               px(x).c_str(), px(bottom).c_str(), px(x).c_str(), px(bottom + 5).c_str(),
               px(x + slot / 2).c_str(), px(bottom + 30).c_str(), SCREE_AXES + 1, axes));
  }

  // Draws one series as a line with markers. dash is put into the element as it stands, so it must
  // be empty or a whole attribute with a leading space.
  auto series = [&](const char* cls, const std::vector<double>& v, const char* colour,
                    const char* dash) {
    // The line joins the axes shown one by one; the rest has its marker
    // alone, as its figures are sums over many axes.
    std::string points;
    for (int j = 1; j <= (rest ? p - 1 : p); ++j) {
      if (j > 1) points += ' ';
      points += px(x_of(j)) + "," + px(y_of(v[static_cast<std::size_t>(j - 1)]));
    }
    doc.line(
        format("<polyline class=\"%s\" points=\"%s\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"2\"%s/>",
               cls, points.c_str(), colour, dash));
    // Markers shrink when many axes crowd the panel.
    std::string r = px(std::min(3.0, slot * 0.3));
    for (int j = 1; j <= p; ++j) {
      doc.line(format("<circle class=\"%s-point\" cx=\"%s\" cy=\"%s\" r=\"%s\" fill=\"%s\"/>", cls,
                      px(x_of(j)).c_str(), px(y_of(v[static_cast<std::size_t>(j - 1)])).c_str(),
                      r.c_str(), colour));
    }
  };
  // The series come after the bars and lie over them, the broken stick on top.
  series("cumulative", s.cumulative, CUMULATIVE_COLOUR, "");
  series("broken-stick", s.broken_stick, STICK_COLOUR, " stroke-dasharray=\"6 4\"");

  doc.line(
      format("<text class=\"x-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\">Axis</text>",
             px(left + width / 2).c_str(), px(bottom + 40).c_str()));
  double ty = top + height / 2, tx = left - 48;
  // The pattern goes through printf, so a percent sign in the text is written twice.
  doc.line(
      format("<text class=\"y-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\" transform=\"rotate(-90 %s %s)\">Share of variation (%%)</text>",
             px(tx).c_str(), px(ty).c_str(), px(tx).c_str(), px(ty).c_str()));

  // Legend, in one row under the panel.
  double ly = bottom + 62;
  double lx = left;
  doc.line("<g class=\"legend\">");
  doc.line(
      format("<rect x=\"%s\" y=\"%s\" width=\"14\" height=\"10\" fill=\"%s\"/>"
             "<text x=\"%s\" y=\"%s\">Share of each axis</text>",
             px(lx).c_str(), px(ly - 9).c_str(), BAR_COLOUR, px(lx + 20).c_str(), px(ly).c_str()));
  // The entries advance by fixed steps and are not measured, so a longer text here needs a larger
  // step.
  lx += 140;
  doc.line(
      format("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"2\"/>"
             "<text x=\"%s\" y=\"%s\">Cumulative share</text>",
             px(lx).c_str(), px(ly - 4).c_str(), px(lx + 20).c_str(), px(ly - 4).c_str(),
             CUMULATIVE_COLOUR, px(lx + 26).c_str(), px(ly).c_str()));
  lx += 145;
  doc.line(
      format("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"2\" "
             "stroke-dasharray=\"6 4\"/><text x=\"%s\" y=\"%s\">Broken stick</text>",
             px(lx).c_str(), px(ly - 4).c_str(), px(lx + 20).c_str(), px(ly - 4).c_str(),
             STICK_COLOUR, px(lx + 26).c_str(), px(ly).c_str()));
  doc.line("</g>");
  doc.line("</g>");
}

// Length of the UTF-8 sequence that starts text[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  std::size_t n;
  unsigned min;
  if (b < 0x80) return 1;
  // The lead byte's high bits give the length, and min is the smallest code that needs that
  // length. A continuation byte, or one from 0xF8 up, matches no pattern and cannot start a
  // sequence.
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    min = 0x10000;
  } else
    return 0;
  // The text ends inside the sequence; the bytes below must not be read.
  if (i + n > text.size()) return 0;
  // Keeps the lead byte's own bits: five, four or three for lengths 2, 3 and 4. For C3 A9 that
  // leaves 3, and the loop makes 3 * 64 + 0x29 = 0xE9. The bytes C0 AF would give 0x2F, below the
  // minimum of 0x80, and are refused.
  unsigned code = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    code = (code << 6) | (t & 0x3F);
  }
  // Overlong forms, surrogates, values past the last code point, and the
  // two non-characters XML refuses.
  if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code == 0xFFFE ||
      code == 0xFFFF) {
    return 0;
  }
  return n;
}

}  // namespace

// Makes text fit for element content and for attribute values in either kind of quote. Bytes that
// cannot stand in the document become question marks, so the result is well formed whatever the
// input holds.
std::string xml_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char ch = text[i];
    switch (ch) {
      case '&':
        out += "&amp;";
        ++i;
        // Continues the loop over the text, not just the switch, so the character is not added a
        // second time below.
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&apos;";
        ++i;
        continue;
      default: break;
    }
    unsigned char b = static_cast<unsigned char>(ch);
    // XML 1.0 forbids most control characters even as escapes. Line breaks are replaced here too,
    // which keeps a label on one line.
    if (b < 0x20 && ch != '\t') {
      out += '?';
      ++i;
      continue;
    }
    std::size_t n = utf8_length(text, i);
    // One mark for one bad byte, then a fresh start at the next: a C3 followed by "(" gives "?(",
    // and the bracket is not lost.
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// A share of 0.4567 on axis 2 reads "Axis 2 (45.7 %)".
std::string axis_title(int axis, double share) {
  return format("Axis %d (%.1f %%)", axis, 100.0 * share);
}

// Lays out and draws the whole picture, and returns it with its size and the counts a caller can
// report: labels wanted and drawn, colours and shapes used more than once. c and s must describe
// the same axes.
Drawing render_svg(const Coordinates& c, const AxisShares& s, const Picture& picture) {
  Drawing out;
  // The legend explains the scatter's marks, so with a single axis there is none.
  const double legend = c.axes >= 2 ? legend_width(picture) : 0.0;
  // A width of its own choosing grows by the legend, so the panels keep their room; a width given
  // by the caller is kept, and the panels shrink instead.
  out.width =
      picture.width > 0 ? picture.width : DEFAULT_WIDTH + static_cast<int>(std::ceil(legend + 20));
  // Without a legend the line above would still add its 20 pixels of spacing.
  if (legend == 0.0 && picture.width == 0) out.width = DEFAULT_WIDTH;
  out.height = picture.height > 0 ? picture.height : DEFAULT_HEIGHT;
  const Layout l = layout(out.width, out.height, legend == 0.0 ? 0.0 : legend + 20);
  Document doc;
  doc.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  doc.line(
      format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
             "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">",
             out.width, out.height, out.width, out.height));
  doc.line("<title>" + xml_text(picture.heading) + "</title>");
  doc.line(format("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>", out.width, out.height));
  // Cut to leave 20 pixels free at each side. The size passed to fit_text must match the font-size
  // written here.
  doc.line(
      format("<text class=\"heading\" x=\"%d\" y=\"32\" text-anchor=\"middle\" font-size=\"16\">",
             out.width / 2) +
      xml_text(fit_text(picture.heading, out.width - 40.0, 16.0)) + "</text>");
  if (c.axes >= 2) {
    scatter(doc, c, s, picture, l, out);
  } else {
    scatter_note(doc, l);
  }
  scree(doc, s, l);
  doc.line("</svg>");
  constexpr int palette = static_cast<int>(std::size(GROUP_COLOURS));
  if (picture.colour) {
    // With a palette of n colours and n + 3 levels this is 3; with enough colours it is 0.
    out.colours_repeated = std::max(0, static_cast<int>(picture.colour->levels.size()) - palette);
  }
  if (picture.shape)
    out.shapes_repeated = std::max(0, static_cast<int>(picture.shape->levels.size()) - 8);
  // Last, since it empties the document.
  out.svg = doc.take();
  return out;
}

}  // namespace pcoa::plot
