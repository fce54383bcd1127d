// The picture as a reader sees it: a well-formed document whose points,
// bars and lines sit where their values say, read back through the ticks
// drawn beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using plot_test::Element;
using plot_test::TempDir;

// Five objects on three axes, with an asymmetric spread and axis 3 all on
// one side of the origin.
const double COORDS[5][3] = {{1.75, 0.2, 0.9},
                             {-2.5, -0.1, 0.3},
                             {0.0, 0.4, 0.45},
                             {0.12345, -0.6, 0.81234},
                             {-1.0, 0.1, 0.55555}};
// The same numbers as COORDS, as text. The program reads this string while the checks use COORDS,
// so a changed value must be changed in both, and in EIGENVALUES and TOTAL as well.
const char* COORDS_FILE =
    "    1.75000   0.20000   0.90000\n"
    "   -2.50000  -0.10000   0.30000\n"
    "    0.00000   0.40000   0.45000\n"
    "    0.12345  -0.60000   0.81234\n"
    "   -1.00000   0.10000   0.55555\n";
// Sums of squares of the columns, worked out by hand.
const double EIGENVALUES[3] = {10.3277399025, 0.58, 2.0710320781};
// The sum of all three EIGENVALUES, axis 2 included, and so the denominator of every share.
const double TOTAL = 12.9787719806;
// Label file lines: markup characters, an empty line (the object's number
// stands in), quotes and a letter outside ASCII.
const char* LABELS_FILE = "A&B\n<site 2>\n\nquote \"q\" 'a'\nZ\xC3\xBCrich\n";
const std::vector<std::string> LABELS = {"A&B", "<site 2>", "3", "quote \"q\" 'a'",
                                         "Z\xC3\xBCrich"};

// Gives the first match in document order, or null. The root itself is not searched, and the
// pointer reaches into root's tree, so root must outlive it.
const Element* by_id(const Element& root, std::string_view tag, std::string_view id) {
  for (const Element* e : root.find(tag)) {
    const std::string* v = e->attribute("id");
    if (v != nullptr && *v == id) return e;
  }
  return nullptr;
}

// A straight map from values to pixels, fitted to the ticks of one axis.
struct Scale {
  double offset = 0.0;
  // Negative for a vertical axis, because SVG pixels grow downwards while values grow upwards.
  double per_unit = 0.0;
  double pixel(double value) const { return offset + per_unit * value; }
};

// Fits the ticks (pixel on the tick line, value from its label) of one
// axis and checks that every tick lies on the fit.
Scale fit_ticks(const Element& panel, std::string_view cls, std::string_view coordinate,
                bool percent) {
  std::vector<std::pair<double, double>> ticks;  // pixel, value
  for (const Element* g : panel.find("g", cls)) {
    std::vector<const Element*> lines = g->find("line"), texts = g->find("text");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(texts.size(), 1u);
    // The expectations above do not stop the function, so a malformed tick is left out here before
    // texts[0] and lines[0] are read.
    if (lines.size() != 1 || texts.size() != 1) continue;
    std::string label = texts[0]->text;
    // A share label such as "20 %" loses its last two characters and enters the fit as 20 / 100 =
    // 0.2, so callers pass shares as fractions to pixel().
    if (percent) {
      EXPECT_EQ(label.substr(label.size() - 2), " %");
      label.resize(label.size() - 2);
    }
    char* end = nullptr;
    double value = std::strtod(label.c_str(), &end);
    // The whole label must be a number: strtod stops at the first character it cannot use, and
    // that has to be the terminator.
    EXPECT_EQ(*end, '\0') << "tick label " << texts[0]->text;
    ticks.emplace_back(lines[0]->number(coordinate), percent ? value / 100 : value);
  }
  Scale s;
  // One tick cannot give a slope. ADD_FAILURE records the failure without returning, since the
  // ASSERT macros work only in void functions; the caller then gets a scale that maps every value
  // to 0.
  if (ticks.size() < 2) {
    ADD_FAILURE() << "fewer than two " << cls << " ticks";
    return s;
  }
  // The slope comes from the first and last ticks alone, so these two lie on the line by
  // construction and the loop below really tests the ticks between them, to half a pixel.
  s.per_unit =
      (ticks.back().first - ticks.front().first) / (ticks.back().second - ticks.front().second);
  s.offset = ticks.front().first - s.per_unit * ticks.front().second;
  for (const auto& [pixel, value] : ticks)
    EXPECT_NEAR(pixel, s.pixel(value), 0.5) << cls << " " << value;
  return s;
}

Element parse(const std::string& svg) {
  std::string error;
  std::optional<Element> root = plot_test::parse_xml(svg, error);
  // A parse failure yields an empty element, in which by_id finds nothing, so the callers' null
  // checks end their tests.
  if (!root) {
    ADD_FAILURE() << "not well-formed: " << error;
    return {};
  }
  return *root;
}

// Runs pcoa-plot in dir and returns the picture it wrote.
std::string draw(const TempDir& dir, const std::vector<std::string>& args, int want_status = 0) {
  // The output option goes last and is relative, so the picture lands in dir, which is the working
  // folder of the run. An unexpected status is recorded but the picture is still read.
  std::vector<std::string> argv = {PCOA_PLOT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-o");
  argv.push_back("pic.svg");
  plot_test::RunResult r = plot_test::run_program(argv, dir.path());
  EXPECT_EQ(r.status, want_status) << r.err;
  return dir.read("pic.svg");
}

// Every test of this fixture gets its own folder and its own run of the program. Axes 1 and 3 are
// drawn, so the vertical values are column index 2 of COORDS.
class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("coords.txt", COORDS_FILE);
    dir.write("labels.txt", LABELS_FILE);
    svg = draw(dir, {"coords.txt", "--axes", "1,3", "--labels", "labels.txt"});
    root = parse(svg);
  }
  TempDir dir;
  std::string svg;
  Element root;
};

TEST_F(Picture, IsWellFormedXml) {
  EXPECT_EQ(root.name, "svg");
  const std::string* ns = root.attribute("xmlns");
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(*ns, "http://www.w3.org/2000/svg");
  // A second opinion where the validator is installed.
  if (std::optional<std::string> xmllint = plot_test::find_on_path("xmllint")) {
    plot_test::RunResult r = plot_test::run_program({*xmllint, "--noout", "pic.svg"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

TEST_F(Picture, PointsSitAtTheirCoordinatesOnEqualScales) {
  const Element* scatter = by_id(root, "g", "scatter");
  ASSERT_NE(scatter, nullptr);
  Scale x = fit_ticks(*scatter, "x-tick", "x1", false);
  Scale y = fit_ticks(*scatter, "y-tick", "y1", false);
  // Equal scale: one unit is as long across as up.
  EXPECT_GT(x.per_unit, 0.0);
  EXPECT_NEAR(-y.per_unit, x.per_unit, 1e-3 * x.per_unit);

  const Element* frame = scatter->find("rect", "frame").at(0);
  double left = frame->number("x"), top = frame->number("y");
  double right = left + frame->number("width"), bottom = top + frame->number("height");
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE("object " + std::to_string(i));
    const Element* g = by_id(*scatter, "g", "object-" + std::to_string(i));
    ASSERT_NE(g, nullptr);
    const Element* point = g->find("circle").at(0);
    double cx = point->number("cx"), cy = point->number("cy");
    EXPECT_NEAR(cx, x.pixel(COORDS[i - 1][0]), 0.5);
    EXPECT_NEAR(cy, y.pixel(COORDS[i - 1][2]), 0.5);
    EXPECT_TRUE(cx > left && cx < right && cy > top && cy < bottom);
    // Its label, drawn beside it: five points leave room for all.
    const Element* label = nullptr;
    for (const Element* t : scatter->find("text", "label")) {
      if (*t->attribute("data-object") == std::to_string(i)) label = t;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, LABELS[static_cast<std::size_t>(i - 1)]);
    EXPECT_LT(std::hypot(label->number("x") - cx, label->number("y") - cy), 60.0);
  }
  EXPECT_EQ(scatter->find("g", "object").size(), 5u);

  // The origin: one line across at zero on the vertical axis, one up at zero
  // on the horizontal axis, although no point has a third coordinate below 0.4.
  std::vector<const Element*> origin = scatter->find("line", "origin");
  ASSERT_EQ(origin.size(), 2u);
  int vertical = origin[0]->number("x1") == origin[0]->number("x2") ? 0 : 1;
  const Element* up = origin[static_cast<std::size_t>(vertical)];
  const Element* across = origin[static_cast<std::size_t>(1 - vertical)];
  EXPECT_NEAR(up->number("x1"), x.pixel(0.0), 0.5);
  EXPECT_NEAR(across->number("y1"), y.pixel(0.0), 0.5);
  EXPECT_NEAR(across->number("y2"), y.pixel(0.0), 0.5);
  EXPECT_TRUE(y.pixel(0.0) > top && y.pixel(0.0) < bottom);
}

TEST_F(Picture, AxisTitlesGiveEachAxisItsShare) {
  const Element* scatter = by_id(root, "g", "scatter");
  ASSERT_NE(scatter, nullptr);
  // 10.3277399025 / 12.9787719806 = 79.57 %; 2.0710320781 / 12.9787719806 = 15.96 %.
  EXPECT_EQ(scatter->find("text", "x-title").at(0)->text, "Axis 1 (79.6 %)");
  EXPECT_EQ(scatter->find("text", "y-title").at(0)->text, "Axis 3 (16.0 %)");
}

TEST_F(Picture, ScreeBarsAndLinesSitAtTheirShares) {
  const Element* scree = by_id(root, "g", "scree");
  ASSERT_NE(scree, nullptr);
  Scale y = fit_ticks(*scree, "y-tick", "y1", true);
  EXPECT_LT(y.per_unit, 0.0);

  // Where the axis numbers stand along the bottom.
  std::vector<double> slot;
  for (const Element* g : scree->find("g", "x-tick")) {
    // The size before the push is the number of axes seen so far, so the labels must read 1, 2, 3
    // from first to last.
    EXPECT_EQ(g->find("text").at(0)->text, std::to_string(slot.size() + 1));
    slot.push_back(g->find("line").at(0)->number("x1"));
  }
  ASSERT_EQ(slot.size(), 3u);

  // Share j is the sum of 1/i for i from j to 3, divided by 3: 11/18, then (1/2 + 1/3) / 3 = 5/18,
  // then (1/3) / 3 = 2/18. Together they make 1.
  const double broken_stick[3] = {11.0 / 18, 5.0 / 18, 2.0 / 18};  // (1/3)(1 + 1/2 + 1/3), ...
  // find keeps document order, so indexing by axis below also requires the circles to be drawn in
  // axis order.
  std::vector<const Element*> cumulative = scree->find("circle", "cumulative-point");
  std::vector<const Element*> stick = scree->find("circle", "broken-stick-point");
  ASSERT_EQ(cumulative.size(), 3u);
  ASSERT_EQ(stick.size(), 3u);
  double running = 0.0;
  for (int j = 1; j <= 3; ++j) {
    SCOPED_TRACE("axis " + std::to_string(j));
    std::size_t k = static_cast<std::size_t>(j - 1);
    double share = EIGENVALUES[k] / TOTAL;
    // Runs through about 0.796, 0.840 and 1.000.
    running += share;
    const Element* bar = by_id(*scree, "rect", "bar-" + std::to_string(j));
    ASSERT_NE(bar, nullptr);
    // A rect is placed by its top left corner, so its y is the share's end of the bar and y plus
    // height must meet the zero line.
    double top = bar->number("y"), bottom = top + bar->number("height");
    EXPECT_NEAR(top, y.pixel(share), 0.5);
    EXPECT_NEAR(bottom, y.pixel(0.0), 0.5);
    EXPECT_NEAR(bar->number("x") + bar->number("width") / 2, slot[k], 0.5);
    EXPECT_NEAR(cumulative[k]->number("cy"), y.pixel(running), 0.5);
    EXPECT_NEAR(cumulative[k]->number("cx"), slot[k], 0.5);
    EXPECT_NEAR(stick[k]->number("cy"), y.pixel(broken_stick[k]), 0.5);
    EXPECT_NEAR(stick[k]->number("cx"), slot[k], 0.5);
  }
  EXPECT_EQ(scree->find("polyline", "cumulative").size(), 1u);
  EXPECT_EQ(scree->find("polyline", "broken-stick").size(), 1u);

  std::vector<std::string> legend;
  for (const Element* g : scree->find("g", "legend")) {
    for (const Element* t : g->find("text")) legend.push_back(t->text);
  }
  // Comparing whole vectors fixes the order and number of the legend entries as well as their
  // wording.
  EXPECT_EQ(legend,
            (std::vector<std::string>{"Share of each axis", "Cumulative share", "Broken stick"}));
}

TEST(OneAxisPicture, HoldsTheScreeAndANote) {
  TempDir dir;
  dir.write("one.txt", "    0.50000\n   -0.50000\n");
  // With a single axis the program is expected to exit with 2 and still write the picture.
  Element root = parse(draw(dir, {"one.txt"}, 2));
  const Element* scatter = by_id(root, "g", "scatter");
  ASSERT_NE(scatter, nullptr);
  EXPECT_TRUE(scatter->find("g", "object").empty());
  ASSERT_EQ(scatter->find("text", "note").size(), 1u);
  // all_text is used because the note's words may sit in child elements, which text leaves out.
  EXPECT_NE(scatter->find("text", "note")[0]->all_text().find("only one axis"), std::string::npos);
  const Element* scree = by_id(root, "g", "scree");
  ASSERT_NE(scree, nullptr);
  Scale y = fit_ticks(*scree, "y-tick", "y1", true);
  std::vector<const Element*> bars = scree->find("rect", "bar");
  ASSERT_EQ(bars.size(), 1u);
  // The only axis holds the whole variation, so its bar must reach a share of 1.
  EXPECT_NEAR(bars[0]->number("y"), y.pixel(1.0), 0.5);
}

// The PNG signature and the size in its header chunk.
void expect_png(const std::string& png, int width, int height) {
  // Eight bytes of signature, four of chunk length, four of chunk type, then width and height of
  // four each: 24 bytes are the least the reads below need.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // PNG numbers are big-endian. The casts matter where char is signed: 1000 is 00 00 03 E8, and E8
  // would otherwise extend to a negative number and spoil the upper bytes, instead of giving 768 +
  // 232.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), width);
  EXPECT_EQ(be32(20), height);
}

TEST(Rendering, ARendererTurnsThePicturesIntoImages) {
  std::optional<std::string> rsvg = plot_test::find_on_path("rsvg-convert");
  // Leaves the test here, marked as skipped rather than passed.
  if (!rsvg) GTEST_SKIP() << "rsvg-convert is not installed";
  TempDir dir;
  dir.write("coords.txt", COORDS_FILE);
  dir.write("labels.txt", LABELS_FILE);
  dir.write("one.txt", "    0.50000\n   -0.50000\n");
  ASSERT_EQ(
      plot_test::run_program(
          {PCOA_PLOT_BINARY, "coords.txt", "--labels", "labels.txt", "-o", "two.svg"}, dir.path())
          .status,
      0);
  // Status 2 is the expected result for one axis, as in OneAxisPicture.
  ASSERT_EQ(
      plot_test::run_program({PCOA_PLOT_BINARY, "one.txt", "-o", "one.svg"}, dir.path()).status, 2);
  for (const char* name : {"two", "one"}) {
    SCOPED_TRACE(name);
    std::string svg = std::string(name) + ".svg", png = std::string(name) + ".png";
    plot_test::RunResult r = plot_test::run_program({*rsvg, "-o", png, svg}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // A renderer may warn and still exit with 0, so its error output has to be empty too.
    EXPECT_EQ(r.err, "");
    // No size is passed to the renderer, so 1000 by 540 has to come from the picture itself, for
    // two axes and for one alike.
    expect_png(dir.read(png), 1000, 540);
  }
}

}  // namespace

namespace {

// The ellipses drawn on dune: each one is its group's covariance scaled, so
// that for its n points the quadratic forms d' E^-1 d, E the drawn
// ellipse's matrix, add up to 2 (n - 1) / scale^2; a turn the wrong way or
// swapped axes breaks the sum.
TEST(Groups, TheDrawnEllipsesAreTheGroupsCovariances) {
  TempDir dir;
  const std::string data = PCOA_PLOT_DATA;
  plot_test::RunResult r =
      plot_test::run_program({PCOA_PLOT_BINARY, data + "/dune-coordinates.tsv", "--metadata",
                              data + "/dune-management.tsv", "--colour-by", "Management",
                              "--ellipses", "--hulls", "-o", "dune.svg"},
                             dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Element root = parse(dir.read("dune.svg"));
  const Element* scatter = by_id(root, "g", "scatter");
  ASSERT_NE(scatter, nullptr);
  // Each point's group from its colour, as the legend pairs them.
  std::map<std::string, std::string> group_of_colour;
  for (const Element* entry : by_id(root, "g", "legend")->find("g", "legend-entry")) {
    group_of_colour[*entry->find("circle").at(0)->attribute("fill")] =
        entry->find("text").at(0)->text;
  }
  std::map<std::string, std::vector<std::pair<double, double>>> points;
  for (const Element* g : scatter->find("g", "object")) {
    const Element* c = g->find("circle").at(0);
    points[group_of_colour.at(*c->attribute("fill"))].emplace_back(c->number("cx"),
                                                                   c->number("cy"));
  }
  const std::map<std::string, int> sizes = {{"BF", 3}, {"HF", 5}, {"NM", 6}, {"SF", 6}};
  const double scale2 = 5.991464547107979;  // the chi-square quantile of 0.95 on 2 d.f.
  std::vector<const Element*> ellipses = scatter->find("ellipse", "ellipse");
  ASSERT_EQ(ellipses.size(), 4u);
  for (const Element* e : ellipses) {
    const std::string group = *e->attribute("data-group");
    SCOPED_TRACE(group);
    ASSERT_EQ(points[group].size(), static_cast<std::size_t>(sizes.at(group)));
    double cx = e->number("cx"), cy = e->number("cy"), rx = e->number("rx"), ry = e->number("ry");
    double degrees = 0.0;
    ASSERT_EQ(std::sscanf(e->attribute("transform")->c_str(), "rotate(%lf", &degrees), 1);
    double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
    double sum = 0.0, mx = 0.0, my = 0.0;
    for (auto [x, y] : points[group]) {
      mx += x;
      my += y;
      double u = ((x - cx) * c + (y - cy) * s) / rx, v = (-(x - cx) * s + (y - cy) * c) / ry;
      sum += u * u + v * v;
    }
    const double n = static_cast<double>(points[group].size());
    EXPECT_NEAR(mx / n, cx, 0.02);
    EXPECT_NEAR(my / n, cy, 0.02);
    EXPECT_NEAR(sum, 2 * (n - 1) / scale2, 2e-3);
  }
  EXPECT_EQ(scatter->find("polygon", "hull").size(), 4u);
}

}  // namespace
