// The biplot's choice of variables and its arrows' scale, against figures
// worked out by hand in the way vegan's ordiArrowMul works them out, and
// the tables it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "plot/biplot.hpp"
#include "plot/failure.hpp"
#include "shared/biplot.hpp"
#include "shared/layout.hpp"

namespace {

TEST(Biplot, TheArrowsFillThreeQuartersOfTheNearestSide) {
  struct Case {
    const char* name;
    std::vector<pcoa::Point> arrows;
    double x_lo, x_hi, y_lo, y_hi;
    double expected;
  };
  const Case cases[] = {
      // Sides over reaches: -2 / -0.5 = 4, 4 / 1 = 4, y_lo / 0.5 < 0 (no
      // arrow goes down), 3 / 2 = 1.5: 0.75 x 1.5.
      {"up and across", {{1, 0.5}, {-0.5, 2}}, -2, 4, -1, 3, 1.125},
      // Only to the right: 4 / 2 = 2; the zero reach up and down bounds
      // nothing.
      {"one arrow along x", {{2, 0}}, -1, 4, -3, 3, 1.5},
      {"no length", {{0, 0}}, -1, 1, -1, 1, 1.0},
      {"none", {}, -1, 1, -1, 1, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(pcoa::arrow_multiplier(c.arrows, c.x_lo, c.x_hi, c.y_lo, c.y_hi), c.expected)
        << c.name;
  }
}

TEST(Biplot, TheStrongestComeFirstTiesInTheirOrderAndNaNNever) {
  const std::vector<double> strength = {0.2, NAN, 0.9, 0.2, 0.5};
  EXPECT_EQ(pcoa::strongest(strength, 3), (std::vector<std::size_t>{2, 4, 0}));
  EXPECT_EQ(pcoa::strongest(strength, 10), (std::vector<std::size_t>{2, 4, 0, 3}));
}

TEST(Biplot, FitTablesGiveArrowsOfLengthRootR2AndCentroids) {
  const std::string fit =
      "variable\tkind\tlevel\tPC1\tPC2\tPC3\tr2\tp\n"
      "a\tvector\t\t0.6\t0.8\t0\t0.25\t0.01\n"
      "g\tfactor\tx\t1\t2\t3\t0.5\tNA\n"
      "g\tfactor\ty\t-1\t-2\t-3\t0.5\tNA\n"
      "b\tvector\t\t0\t0\t1\t0.1\t0.2\n";
  const pcoa::plot::BiplotTable t = pcoa::plot::parse_biplot("fit.tsv", fit);
  ASSERT_EQ(t.variables.size(), 3u);
  const pcoa::plot::Biplot b = pcoa::plot::choose_biplot("fit.tsv", t, 1, 3, 2);
  // g (0.5), then a (0.25); b is left out.
  ASSERT_EQ(b.centroids.size(), 2u);
  EXPECT_EQ(b.centroids[1].label, "g=y");
  EXPECT_EQ(b.centroids[1].at.y, -3.0);
  ASSERT_EQ(b.arrows.size(), 1u);
  EXPECT_EQ(b.arrows[0].name, "a");
  EXPECT_DOUBLE_EQ(b.arrows[0].end.x, 0.3);  // 0.6 sqrt(0.25)
  EXPECT_DOUBLE_EQ(b.arrows[0].end.y, 0.0);

  // Descriptors by their length on the axes drawn.
  const std::string variables =
      "id\tscore\tPC1\tPC2\n"
      "s1\tweighted_average\t9\t9\n"
      "s2\tweighted_average\tNA\tNA\n"
      "s1\tbiplot\t0.1\t0.1\n"
      "s2\tbiplot\t-0.3\t0\n";
  const pcoa::plot::Biplot d = pcoa::plot::choose_biplot(
      "variables.tsv", pcoa::plot::parse_biplot("variables.tsv", variables), 1, 2, 1);
  ASSERT_EQ(d.arrows.size(), 1u);
  EXPECT_EQ(d.arrows[0].name, "s2");
  EXPECT_EQ(d.arrows[0].end.x, -0.3);

  for (const auto& [text, x, words] :
       {std::tuple{std::string("id\tPC1\n"), 1, "neither fit.tsv"},
        std::tuple{variables, 3, "variables.tsv holds axes 1 to 2, not axis 3"},
        std::tuple{fit + "c\tvector\t\tx\t0\t0\t1\t1\n", 1, "fit.tsv:6: \"x\" is not a number"}}) {
    const std::string name = text.find("variable\t") == 0 ? "fit.tsv" : "variables.tsv";
    try {
      pcoa::plot::choose_biplot(name, pcoa::plot::parse_biplot(name, text), x, 2, 5);
      ADD_FAILURE() << "taken: " << words;
    } catch (const pcoa::plot::Failure& f) {
      EXPECT_NE(f.message.find(words), std::string::npos) << f.message;
    }
  }
}

TEST(Biplot, AMarksLabelGoesBeyondItAndIsAlwaysDrawn) {
  // An arrow's tip at (200, 100) pointing left, crowded by a point just to
  // its right; the object's label cannot go anywhere free of the mark's.
  const std::vector<pcoa::Point> points = {{210, 100}, {200, 100}};
  const std::vector<std::string> labels = {"object", "arrow"};
  const std::vector<pcoa::Point> outward = {{0, 0}, {-1, 0}};
  const auto placed =
      pcoa::place_labels(points, labels, {0, 0, 400, 200}, 11.0, 3.5, true, outward);
  ASSERT_TRUE(placed[1]);
  EXPECT_LT(placed[1]->box.right, 200.0);  // to the left of the tip
}

}  // namespace
