// Pictures of many objects and many axes: the labels drawn stay clear of
// each other, of the points and of the frame's edges, and the scree panel
// keeps readable bars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using plot_test::Element;
using plot_test::TempDir;

// A labelled coordinates table of n objects on `axes` axes, their values
// scattered by a fixed generator, the later axes smaller.
std::string crowd(int n, int axes) {
  std::string text = "id";
  for (int j = 1; j <= axes; ++j) text += "\tPC" + std::to_string(j);
  text += '\n';
  unsigned long long state = 12345;
  auto uniform = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  for (int i = 1; i <= n; ++i) {
    text += "site-" + std::to_string(i);
    for (int j = 1; j <= axes; ++j) {
      char cell[40];
      std::snprintf(cell, sizeof cell, "\t%.6f", uniform() / j);
      text += cell;
    }
    text += '\n';
  }
  return text;
}

Element parse(const std::string& svg) {
  std::string error;
  std::optional<Element> root = plot_test::parse_xml(svg, error);
  EXPECT_TRUE(root) << error;
  return root ? *root : Element{};
}

const Element* scatter_of(const Element& root) {
  for (const Element* g : root.find("g")) {
    if (const std::string* id = g->attribute("id"); id != nullptr && *id == "scatter") return g;
  }
  return nullptr;
}

struct Rect {
  double left, top, right, bottom;
  bool overlaps(const Rect& b) const {
    return left < b.right && b.left < right && top < b.bottom && b.top < bottom;
  }
};

// The box a label's text covers in a common sans-serif face: the face's
// advances of the characters these labels use, its ascent and descent.
Rect text_box(const Element& text) {
  const double size = text.number("font-size"), x = text.number("x"), y = text.number("y");
  double ems = 0.0;
  for (char c : text.text) {
    ems += c == 's'   ? 0.521
           : c == 'i' ? 0.278
           : c == 't' ? 0.392
           : c == 'e' ? 0.615
           : c == '-' ? 0.361
                      : 0.636;  // digits
  }
  return {x, y - 0.76 * size, x + ems * size, y + 0.24 * size};
}

TEST(Crowds, LabelsOverlapNothingAndStayInTheFrame) {
  for (int n : {10, 50, 500, 2000}) {
    SCOPED_TRACE(std::to_string(n) + " points");
    TempDir dir;
    dir.write("coordinates.tsv", crowd(n, 3));
    plot_test::RunResult r =
        plot_test::run_program({PCOA_PLOT_BINARY, "coordinates.tsv", "-o", "p.svg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Element root = parse(dir.read("p.svg"));
    const Element* scatter = scatter_of(root);
    ASSERT_NE(scatter, nullptr);
    const Element* frame = scatter->find("rect", "frame").at(0);
    const Rect inside{frame->number("x"), frame->number("y"),
                      frame->number("x") + frame->number("width"),
                      frame->number("y") + frame->number("height")};
    std::vector<Rect> points;
    for (const Element* g : scatter->find("g", "object")) {
      const Element* c = g->find("circle").at(0);
      double cx = c->number("cx"), cy = c->number("cy"), rad = c->number("r");
      points.push_back({cx - rad, cy - rad, cx + rad, cy + rad});
    }
    ASSERT_EQ(points.size(), static_cast<std::size_t>(n));
    std::vector<Rect> labels;
    std::vector<int> owner;
    for (const Element* t : scatter->find("text", "label")) {
      labels.push_back(text_box(*t));
      owner.push_back(std::stoi(*t->attribute("data-object")) - 1);
      EXPECT_EQ(t->text, "site-" + std::to_string(owner.back() + 1));
    }
    for (std::size_t a = 0; a < labels.size(); ++a) {
      const Rect& b = labels[a];
      EXPECT_TRUE(b.left >= inside.left && b.right <= inside.right && b.top >= inside.top &&
                  b.bottom <= inside.bottom)
          << "label of object " << owner[a] + 1 << " leaves the frame";
      for (std::size_t c = a + 1; c < labels.size(); ++c) {
        EXPECT_FALSE(b.overlaps(labels[c])) << owner[a] + 1 << " and " << owner[c] + 1;
      }
      for (std::size_t p = 0; p < points.size(); ++p) {
        EXPECT_FALSE(b.overlaps(points[p])) << "label " << owner[a] + 1 << ", point " << p + 1;
      }
    }
    // Few points are all labelled; a crowd keeps some labels and says how
    // many it left out.
    const int drawn = static_cast<int>(labels.size());
    if (n == 10) {
      EXPECT_EQ(drawn, 10);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_GT(drawn, 0);
      EXPECT_NE(r.err.find("left out " + std::to_string(n - drawn) + " of " + std::to_string(n) +
                           " labels"),
                std::string::npos)
          << r.err;
    }
    if (n == 50) {
      EXPECT_GE(drawn, 25);
    }
  }
}

TEST(Crowds, LabelsAllOrNone) {
  TempDir dir;
  dir.write("coordinates.tsv", crowd(200, 2));
  for (const char* mode : {"all", "none"}) {
    SCOPED_TRACE(mode);
    std::string out = std::string(mode) + ".svg";
    plot_test::RunResult r = plot_test::run_program(
        {PCOA_PLOT_BINARY, "coordinates.tsv", "--labels", mode, "-o", out}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Element root = parse(dir.read(out));
    EXPECT_EQ(scatter_of(root)->find("text", "label").size(), mode[0] == 'a' ? 200u : 0u);
  }
}

TEST(Crowds, TheScreeShowsTwentyAxesAndOneBarForTheRest) {
  TempDir dir;
  const int axes = 300;
  dir.write("coordinates.tsv", crowd(40, axes));
  plot_test::RunResult r = plot_test::run_program(
      {PCOA_PLOT_BINARY, "coordinates.tsv", "--labels", "none", "-o", "p.svg"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Element root = parse(dir.read("p.svg"));
  const Element* scree = nullptr;
  for (const Element* g : root.find("g")) {
    if (const std::string* id = g->attribute("id"); id != nullptr && *id == "scree") scree = g;
  }
  ASSERT_NE(scree, nullptr);
  std::vector<const Element*> bars = scree->find("rect", "bar");
  std::vector<const Element*> rest = scree->find("rect", "bar rest");
  ASSERT_EQ(bars.size(), 20u);
  ASSERT_EQ(rest.size(), 1u);
  // Bars as wide as 21 slots leave them, and the last one holds the share
  // of axes 21 to 300: every bar's height over the sum of all of them.
  double total = 0.0;
  for (const Element* b : bars) total += b->number("height");
  total += rest[0]->number("height");
  EXPECT_GT(bars[0]->number("width"), 10.0);
  // The sums of squares of the table's columns give the shares: axis j's
  // values are uniform over (-0.5, 0.5) / j, so the rest carries about
  // sum_{j>20} 1/j^2 over sum_j 1/j^2.
  double all = 0.0, tail = 0.0;
  for (int j = 1; j <= axes; ++j) {
    all += 1.0 / (j * j);
    if (j > 20) tail += 1.0 / (j * j);
  }
  EXPECT_NEAR(rest[0]->number("height") / total, tail / all, 0.01);
  EXPECT_EQ(scree->find("g", "rest-tick").at(0)->find("text").at(0)->text,
            "21\xE2\x80\x93"
            "300");
  EXPECT_EQ(scree->find("circle", "cumulative-point").size(), 21u);
}

}  // namespace
