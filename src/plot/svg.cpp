/*
 * Builds the picture as lines of SVG text collected in one string, with the scatter on the left
 * and the scree plot on the right. Data values are first mapped to pixels by small helpers, then
 * printed with two decimals into the element patterns. Elements drawn later cover earlier ones, so
 * the order of the calls is also the stacking order. Text from outside goes through the XML
 * escaping before it is joined to the markup.
 */
#include "plot/svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace pcoa::plot {

namespace {

// Scatter panel: a square plot area.
constexpr double SCATTER_LEFT = 80.0;
constexpr double SCATTER_TOP = 60.0;
constexpr double SCATTER_SIZE = 400.0;
// Scree panel.
constexpr double SCREE_LEFT = 580.0;
constexpr double SCREE_TOP = 60.0;
constexpr double SCREE_WIDTH = 390.0;
constexpr double SCREE_HEIGHT = 400.0;

constexpr const char* BAR_COLOUR = "#8fb3d9";
constexpr const char* CUMULATIVE_COLOUR = "#b03a2e";
constexpr const char* STICK_COLOUR = "#2e7d32";

// printf into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // Most lines fit this buffer. A longer one, such as a polyline over many axes, is measured by
  // the first call and printed again into a string of the right size.
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buffer)
    return std::string(buffer, static_cast<std::size_t>(n));
  // The extra byte is for the terminating null that vsnprintf writes; the resize below drops it
  // again.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  // The first vsnprintf has used up the argument list, so it must be started afresh for the second
  // pass.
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
  // The span must be positive for the logarithm. A span of 2.2 in 6 parts gives raw 0.367,
  // magnitude 0.1 and norm 3.67, which falls in the band for 5, so the step is 0.5.
  double raw = span / parts;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  double factor = norm < 1.5 ? 1.0 : norm < 3.5 ? 2.0 : norm < 7.5 ? 5.0 : 10.0;
  return factor * magnitude;
}

// Decimals that show every multiple of step exactly.
int step_decimals(double step) {
  // The small addend keeps a logarithm that lands just under a whole number from being floored one
  // too low, which would add a decimal. A step of 0.5 has logarithm -0.30, floored to -1, so one
  // decimal; a step of 20 needs none.
  int d = static_cast<int>(-std::floor(std::log10(step) + 1e-9));
  return d > 0 ? d : 0;
}

std::string tick_label(double value, int decimals) { return format("%.*f", decimals, value + 0.0); }

class Document {
 public:
  void line(const std::string& s) {
    out_ += s;
    out_ += '\n';
  }
  // Moves the text out, so this is the last call to make on a document.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The window of data shown in the square scatter area: centred on the data
// with the origin included, the same scale on both axes.
struct Window {
  double cx, cy;  // data point at the centre of the area
  double scale;   // pixels per unit, on both axes
  double half;    // half the side of the window, in data units

  double x(double v) const { return SCATTER_LEFT + SCATTER_SIZE / 2 + (v - cx) * scale; }
  // The offset is subtracted because SVG's y grows downwards while data values grow upwards.
  double y(double v) const { return SCATTER_TOP + SCATTER_SIZE / 2 - (v - cy) * scale; }
};

Window scatter_window(const std::vector<double>& xs, const std::vector<double>& ys) {
  // Starting all four bounds at zero is what brings the origin into the window, even when every
  // point lies on one side of it.
  double lo_x = 0.0, hi_x = 0.0, lo_y = 0.0, hi_y = 0.0;
  for (double v : xs) {
    lo_x = std::min(lo_x, v);
    hi_x = std::max(hi_x, v);
  }
  for (double v : ys) {
    lo_y = std::min(lo_y, v);
    hi_y = std::max(hi_y, v);
  }
  double span = std::max(hi_x - lo_x, hi_y - lo_y);
  // With every point at the origin the span is zero, and the scale below would divide by it.
  if (!(span > 0.0)) span = 1.0;
  Window w{};
  w.cx = (lo_x + hi_x) / 2;
  w.cy = (lo_y + hi_y) / 2;
  w.half = span * 0.55;  // a margin of a tenth of the span around the points
  // A span of 2 gives half = 1.1 and 400 / 2.2 = 181.8 pixels per unit, so the points spread over
  // about 364 of the 400 pixels.
  w.scale = SCATTER_SIZE / (2 * w.half);
  return w;
}

// Both axes of the picture must lie between 1 and the number of axes, since they index the
// coordinates and the shares directly. The points are drawn last, over the ticks and the origin
// lines.
void scatter(Document& doc, const Coordinates& c, const AxisShares& s, const Picture& pic) {
  std::vector<double> xs, ys;
  for (int i = 1; i <= c.objects; ++i) {
    xs.push_back(c(i, pic.axis_x));
    ys.push_back(c(i, pic.axis_y));
  }
  Window w = scatter_window(xs, ys);
  const double left = SCATTER_LEFT, top = SCATTER_TOP, size = SCATTER_SIZE;
  const double right = left + size, bottom = top + size;

  doc.line("<g id=\"scatter\">");
  doc.line(
      format("<rect class=\"frame\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
             "stroke=\"#444444\"/>",
             px(left).c_str(), px(top).c_str(), px(size).c_str(), px(size).c_str()));

  // Ticks: the same step on both axes, as the scale is the same.
  double step = nice_step(2 * w.half, 6.0);
  int decimals = step_decimals(step);
  // Gives the whole multiples of step inside the window. Working with integers avoids the rounding
  // drift of repeated addition and makes the tick at the origin exactly zero. With centre 1, half
  // 1.1 and step 0.5 the multiples run from 0 to 4, labelled 0.0 to 2.0.
  auto ticks = [&](double centre) {
    std::vector<long long> k;
    long long first = static_cast<long long>(std::ceil((centre - w.half) / step));
    long long last = static_cast<long long>(std::floor((centre + w.half) / step));
    for (long long i = first; i <= last; ++i) k.push_back(i);
    return k;
  };
  for (long long i : ticks(w.cx)) {
    double value = static_cast<double>(i) * step;
    double x = w.x(value);
    doc.line(
        format("<g class=\"x-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text></g>",
               px(x).c_str(), px(bottom).c_str(), px(x).c_str(), px(bottom + 5).c_str(),
               px(x).c_str(), px(bottom + 18).c_str(), tick_label(value, decimals).c_str()));
  }
  for (long long i : ticks(w.cy)) {
    double value = static_cast<double>(i) * step;
    double y = w.y(value);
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

  // Axes are numbered from 1, but the shares are stored from 0.
  std::size_t ix = static_cast<std::size_t>(pic.axis_x - 1);
  std::size_t iy = static_cast<std::size_t>(pic.axis_y - 1);
  doc.line(
      format("<text class=\"x-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\">%s</text>",
             px(left + size / 2).c_str(), px(bottom + 40).c_str(),
             xml_text(axis_title(pic.axis_x, s.share[ix])).c_str()));
  // The title is turned about its own anchor point, so the same two numbers serve as position and
  // centre of rotation, and it reads upwards.
  double ty = top + size / 2, tx = left - 52;
  doc.line(
      format("<text class=\"y-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\" transform=\"rotate(-90 %s %s)\">%s</text>",
             px(tx).c_str(), px(ty).c_str(), px(tx).c_str(), px(ty).c_str(),
             xml_text(axis_title(pic.axis_y, s.share[iy])).c_str()));

  for (int i = 1; i <= c.objects; ++i) {
    double x = w.x(xs[static_cast<std::size_t>(i - 1)]);
    double y = w.y(ys[static_cast<std::size_t>(i - 1)]);
    std::string label;
    // The label list may be shorter than the number of objects. An object past its end, or one
    // with an empty label, shows its number instead.
    if (static_cast<std::size_t>(i) <= pic.labels.size())
      label = pic.labels[static_cast<std::size_t>(i - 1)];
    if (label.empty()) label = std::to_string(i);
    // The group stays open across the pieces, so circle and label share one id per object. The
    // label is escaped here and joined on after the formatting.
    doc.line(
        format("<g class=\"object\" id=\"object-%d\"><circle cx=\"%s\" cy=\"%s\" r=\"3.5\" "
               "fill=\"#1f4e79\"/>",
               i, px(x).c_str(), px(y).c_str()) +
        format("<text x=\"%s\" y=\"%s\" font-size=\"11\">", px(x + 5).c_str(), px(y - 5).c_str()) +
        xml_text(label) + "</text></g>");
  }
  doc.line("</g>");
}

// Stands in for the scatter when there is no second axis. It uses the same group id and the same
// frame area, so the rest of the page keeps its layout.
void scatter_note(Document& doc) {
  const double cx = SCATTER_LEFT + SCATTER_SIZE / 2, cy = SCATTER_TOP + SCATTER_SIZE / 2;
  doc.line("<g id=\"scatter\">");
  doc.line(
      format("<rect class=\"frame\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
             "stroke=\"#bbbbbb\" stroke-dasharray=\"6 4\"/>",
             px(SCATTER_LEFT).c_str(), px(SCATTER_TOP).c_str(), px(SCATTER_SIZE).c_str(),
             px(SCATTER_SIZE).c_str()));
  doc.line(
      format("<text class=\"note\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"14\">"
             "<tspan x=\"%s\">The file holds only one axis:</tspan>"
             "<tspan x=\"%s\" dy=\"20\">no scatter of two axes can be drawn.</tspan></text>",
             px(cx).c_str(), px(cy - 10).c_str(), px(cx).c_str(), px(cx).c_str()));
  doc.line("</g>");
}

void scree(Document& doc, const AxisShares& s) {
  // The other vectors of the shares must hold as many values as this one, because every loop below
  // runs to p. A result of axis_shares has at least one axis, so the slot width can be formed.
  const int p = static_cast<int>(s.share.size());
  const double left = SCREE_LEFT, top = SCREE_TOP, width = SCREE_WIDTH, height = SCREE_HEIGHT;
  const double bottom = top + height;
  const double slot = width / p;
  // Places an axis at the middle of its slot. With three axes a slot is 130 pixels wide and axis 1
  // sits at 580 + 65 = 645.
  auto x_of = [&](int axis) { return left + (axis - 0.5) * slot; };
  // A share of 0 lies on the bottom edge at 460 and a share of 1 on the top edge at 60; 0.25 gives
  // 360.
  auto y_of = [&](double share) { return bottom - share * height; };

  doc.line("<g id=\"scree\">");
  // Counting in whole percents reaches 100 exactly. These grid lines come before the bars so that
  // the bars cover them.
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
    doc.line(
        format("<rect class=\"bar\" id=\"bar-%d\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" "
               "fill=\"%s\"/>",
               j, px(x_of(j) - bar / 2).c_str(), px(y_of(share)).c_str(), px(bar).c_str(),
               px(share * height).c_str(), BAR_COLOUR));
  }
  // Drawn after the bars, so that they do not hide the edge of the frame.
  doc.line(
      format("<rect class=\"frame\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
             "stroke=\"#444444\"/>",
             px(left).c_str(), px(top).c_str(), px(width).c_str(), px(height).c_str()));

  // Axis numbers: all of them while they fit, else every few.
  int every = 1;
  // Takes the first spacing whose integer quotient is at most 10. For 25 axes the quotients are
  // 25, 12 and 5, so every fifth axis is numbered.
  for (int candidate : {1, 2, 5, 10, 20, 50, 100, 200, 500}) {
    every = candidate;
    if (p / candidate <= 10) break;
  }
  for (int j = 1; j <= p; ++j) {
    // Axis 1 keeps its number whatever the spacing, so 25 axes show 1, 5, 10, 15, 20 and 25.
    if (j != 1 && j % every != 0) continue;
    double x = x_of(j);
    doc.line(
        format("<g class=\"x-tick\"><line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" "
               "stroke=\"#444444\"/><text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%d</text></g>",
               px(x).c_str(), px(bottom).c_str(), px(x).c_str(), px(bottom + 5).c_str(),
               px(x).c_str(), px(bottom + 18).c_str(), j));
  }

  // Draws one line through all axes, then a marker on each. The dash argument goes into the tag as
  // it stands, so it is either empty or a whole attribute with a leading space.
  auto series = [&](const char* cls, const std::vector<double>& v, const char* colour,
                    const char* dash) {
    std::string points;
    for (int j = 1; j <= p; ++j) {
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
  series("cumulative", s.cumulative, CUMULATIVE_COLOUR, "");
  series("broken-stick", s.broken_stick, STICK_COLOUR, " stroke-dasharray=\"6 4\"");

  doc.line(
      format("<text class=\"x-title\" x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
             "font-size=\"13\">Axis</text>",
             px(left + width / 2).c_str(), px(bottom + 36).c_str()));
  double ty = top + height / 2, tx = left - 48;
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
  // The high bits of the first byte give the length n, and min is the smallest code point that
  // needs that many bytes. A continuation byte cannot start a sequence and falls through to 0.
  unsigned char b = static_cast<unsigned char>(text[i]);
  std::size_t n;
  unsigned min;
  if (b < 0x80) return 1;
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
  // This must come before the loop, which would otherwise read past the end of a sequence cut
  // short.
  if (i + n > text.size()) return 0;
  // The mask keeps the payload bits of the first byte, five for n = 2, four for 3 and three for 4.
  // The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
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

std::string xml_text(std::string_view text) {
  std::string out;
  // The loop header does not advance i; each branch must do so itself, by one byte or by a whole
  // sequence.
  for (std::size_t i = 0; i < text.size();) {
    char ch = text[i];
    switch (ch) {
      case '&':
        out += "&amp;";
        ++i;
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
    // Tab is kept, but line feeds and carriage returns become '?' like the other control
    // characters, so the result stays on one line.
    if (b < 0x20 && ch != '\t') {
      out += '?';
      ++i;
      continue;
    }
    std::size_t n = utf8_length(text, i);
    // Only one byte is skipped, so valid text right after a bad byte survives: a, FF, b becomes
    // "a?b". A sequence cut short gives one '?' for each of its bytes.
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

std::string axis_title(int axis, double share) {
  return format("Axis %d (%.1f %%)", axis, 100.0 * share);
}

// The shares must come from the same coordinates, as the panels combine the two.
std::string render_svg(const Coordinates& c, const AxisShares& s, const Picture& picture) {
  Document doc;
  doc.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  doc.line(
      format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
             "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">",
             CANVAS_WIDTH, CANVAS_HEIGHT, CANVAS_WIDTH, CANVAS_HEIGHT));
  // The heading is kept raw here and escaped at each of its two uses, the document title and the
  // visible line.
  std::string heading = "Principal coordinates of " + std::string(picture.title) + ": " +
                        std::to_string(c.objects) + (c.objects == 1 ? " object, " : " objects, ") +
                        std::to_string(c.axes) + (c.axes == 1 ? " axis" : " axes");
  doc.line("<title>" + xml_text(heading) + "</title>");
  // The white background has to come first, or it would cover the panels.
  doc.line(
      format("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>", CANVAS_WIDTH, CANVAS_HEIGHT));
  doc.line(
      format("<text class=\"heading\" x=\"%d\" y=\"32\" text-anchor=\"middle\" font-size=\"16\">",
             CANVAS_WIDTH / 2) +
      xml_text(heading) + "</text>");
  if (c.axes >= 2) {
    scatter(doc, c, s, picture);
  } else {
    scatter_note(doc);
  }
  scree(doc, s);
  doc.line("</svg>");
  return doc.take();
}

}  // namespace pcoa::plot
