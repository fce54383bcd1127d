// The groups drawn from a metadata table: the table's reading in the forms
// QIIME 2, R and pandas write, the matching of its ids, each group's
// dispersion ellipse against vegan's, and its convex hull.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "plot/failure.hpp"
#include "plot/metadata.hpp"
#include "shared/groups.hpp"
#include "support.hpp"

namespace {

using pcoa::plot::Metadata;
using pcoa::Point;

// Splits plain text into rows of cells at line ends and tabs, with no handling of quotes. An empty
// cell between two tabs is kept, but an empty cell after the last tab is dropped, because getline
// finds nothing left to read: "a\t\tb" gives three cells, "a\t" gives one.
std::vector<std::vector<std::string>> tsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string cell; std::getline(l, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Returns the message of the Failure that reading the table raises, or an empty string when
// nothing is thrown. With ids given, the rows are matched as well, so the same helper serves
// faults of parsing and of matching.
std::string failure_of(const std::string& text, const std::vector<std::string>& ids = {}) {
  try {
    Metadata m = pcoa::plot::parse_metadata("m.tsv", text);
    if (!ids.empty()) pcoa::plot::match_rows("m.tsv", m, ids);
  } catch (const pcoa::plot::Failure& f) {
    EXPECT_EQ(f.status, pcoa::plot::STATUS_INPUT);
    return f.message;
  }
  return "";
}

TEST(Metadata, ReadsTheFormsThatToolsWrite) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> ids;
    std::string column;
    // Whether the column must come out as numbers. A types line settles this before the look of
    // the cells does: "7" and "6.5" declared categorical stay text. Without one, a single cell
    // such as "x" beside "1" makes the column text.
    bool numeric;
    std::vector<std::string> cells;
  };
  const std::vector<Case> cases = {
      {"QIIME 2: comment, #SampleID header, types line, comment row",
       "# made by hand\n#SampleID\tbody-site\tph\n#q2:types\tcategorical\tcategorical\n"
       "# a note\nS1\tgut\t7\nS2\tskin\t6.5\n",
       {"S1", "S2"},
       "ph",
       false,
       {"7", "6.5"}},
      {"QIIME 2 sample-id with numeric declared",
       "sample-id\tph\n#q2:types\tnumeric\nS1\t7\nS2\t\n",
       {"S1", "S2"},
       "ph",
       true,
       {"7", ""}},
      {"pandas to_csv with quotes and a comma in a cell",
       "site,habitat,depth\na,\"wet, deep\",3\nb,\"say \"\"dry\"\"\",NA\n",
       {"a", "b"},
       "habitat",
       false,
       {"wet, deep", "say \"dry\""}},
      {"R write.csv: empty first header, quoted everything, CRLF",
       "\"\",\"Management\"\r\n\"1\",\"SF\"\r\n\"2\",\"BF\"\r\n",
       {"1", "2"},
       "Management",
       false,
       {"SF", "BF"}},
      {"R write.table: no header cell over the row names",
       "Management\tA1\n1\tSF\t2.8\n2\tBF\t3.5\n",
       {"1", "2"},
       "A1",
       true,
       {"2.8", "3.5"}},
      {"numbers guessed numeric, NA missing, a short row",
       "id\tA1\tx\n1\t2.8\tq\n2\tNA\n3\t-1e2\tr\n",
       {"1", "2", "3"},
       "A1",
       true,
       {"2.8", "", "-1e2"}},
      {"a byte-order mark and a leading blank in an id kept",
       "\xEF\xBB\xBFid\tg\n a\t1\nb\tx\n",
       {" a", "b"},
       "g",
       false,
       {"1", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Metadata m = pcoa::plot::parse_metadata("m", c.text);
    // The ids are compared in file order, and a leading blank counts as part of the id.
    EXPECT_EQ(m.ids, c.ids);
    const pcoa::plot::MetadataColumn* col = m.column(c.column);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->numeric, c.numeric);
    // Missing cells are expected as empty strings, so NA in the numeric column A1 becomes "".
    EXPECT_EQ(col->text, c.cells);
    // A numeric column holds one value per row, missing cells included, so that values and text
    // share their index; a text column holds none. "7" and "" give two values.
    EXPECT_EQ(col->value.size(), c.numeric ? c.cells.size() : 0u);
  }
}

TEST(Metadata, RefusesWhatItCannotUseAndNamesIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"id\n", "m.tsv:1: the header names no column"},
      {"id\tg\na\t1\na\t2\n", "m.tsv:3: the id \"a\" comes twice"},
      {"id\tg\tg\na\t1\t2\n", "m.tsv:1: two columns are named \"g\""},
      {"id\tph\n#q2:types\tnumeric\na\tacid\n",
       "column \"ph\" is declared numeric but holds \"acid\" for a"},
      {"id\tg\n#q2:types\tdate\n", "m.tsv:2: the types line declares \"date\""},
      {"id,g\na,\"open\n", "m.tsv:2: a quoted cell that is never closed"},
      {"id\tg\na\t1\nb\t1\t2\n", "m.tsv:3: 3 cells where the header names 2"},
      {"# only comments\n", "m.tsv: no header line"},
  };
  // Each message is sought as a part of the whole one. A table that is wrongly accepted yields an
  // empty string, which contains none of them, so the case fails.
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_NE(failure_of(text).find(message), std::string::npos) << failure_of(text);
  }
}

TEST(Metadata, ObjectsWithoutARowAreNamedAndExtraRowsAreFine) {
  const std::string text = "id\tg\na\t1\nb\t2\nextra\t3\n";
  Metadata m = pcoa::plot::parse_metadata("m.tsv", text);
  // The result follows the order of the ids asked for and holds row indexes from 0: "b" is row 1
  // and "a" is row 0. The row "extra" is asked for by nobody and raises no failure.
  EXPECT_EQ(pcoa::plot::match_rows("m.tsv", m, {"b", "a"}), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(failure_of(text, {"a", "c", "d"}), "m.tsv has no row for 2 objects: \"c\", \"d\"");
  // None of the twelve ids x0 to x11 is in the table. The message names ids up to the tenth, x9,
  // and counts the other 12 - 10 = 2.
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("x" + std::to_string(i));
  EXPECT_NE(failure_of(text, many).find("\"x9\" and 2 more"), std::string::npos);
}

// The dune meadows on their first two principal coordinates, grouped by
// Management; the ellipses that vegan's ordiellipse(kind = "sd", conf =
// 0.95) gives them (data/dune-ellipses.R wrote all three files).
TEST(Ellipses, AgreeWithVegansOrdiellipseOnDune) {
  const std::string dir = PCOA_PLOT_DATA;
  auto coords = tsv(plot_test::read_file(dir + "/dune-coordinates.tsv"));
  Metadata m =
      pcoa::plot::parse_metadata("dune", plot_test::read_file(dir + "/dune-management.tsv"));
  const pcoa::plot::MetadataColumn* management = m.column("Management");
  ASSERT_NE(management, nullptr);
  EXPECT_FALSE(management->numeric);
  EXPECT_TRUE(m.column("A1")->numeric);
  std::vector<std::string> ids;
  // Row 0 is the header, so ids[i] belongs to coords[i + 1]; the loop over the members below
  // relies on this shift.
  for (std::size_t r = 1; r < coords.size(); ++r) ids.push_back(coords[r][0]);
  std::vector<std::size_t> rows = pcoa::plot::match_rows("dune", m, ids);

  auto expected = tsv(plot_test::read_file(dir + "/dune-ellipses.tsv"));
  // A header and four groups.
  ASSERT_EQ(expected.size(), 5u);
  for (std::size_t e = 1; e < expected.size(); ++e) {
    const std::vector<std::string>& want = expected[e];
    SCOPED_TRACE(want[0]);
    std::vector<Point> members;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // rows[i] leads from an object to its metadata row, so the two files need not list the
      // objects in the same order.
      if (management->text[rows[i]] == want[0]) {
        members.push_back({std::stod(coords[i + 1][1]), std::stod(coords[i + 1][2])});
      }
    }
    ASSERT_EQ(members.size(), std::stoul(want[1]));
    pcoa::Ellipse got = pcoa::dispersion_ellipse(members, 0.95);
    // The order must be that of the columns in dune-ellipses.tsv from the third on, since
    // values[k] is compared with want[k + 2]; the first two hold the group's name and its number
    // of members.
    const double values[] = {got.centre.x, got.centre.y, got.cxx,   got.cxy,
                             got.cyy,      got.scale,    got.major, got.minor};
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_NEAR(values[k], std::stod(want[k + 2]), 1e-10) << expected[0][k + 2];
    }
    // The major axis points along the covariance's first eigenvector.
    double c = std::cos(got.angle), s = std::sin(got.angle);
    // The variance along the unit vector (c, s) is the quadratic form of the covariance with it.
    // Its square root times the scale equals the major half-axis only if the angle points the
    // right way.
    double along = got.cxx * c * c + 2 * got.cxy * c * s + got.cyy * s * s;
    EXPECT_NEAR(got.scale * std::sqrt(along), got.major, 1e-10);
  }
}

TEST(Ellipses, TwoPointsGiveASegmentAndAFlatGroupNoWidth) {
  pcoa::Ellipse two = pcoa::dispersion_ellipse({{0, 0}, {3, 4}});
  EXPECT_NEAR(two.minor, 0.0, 1e-15);
  // Each end lies 2.5 from the centre: a variance of 2 * 2.5^2 / (2 - 1)
  // along the segment.
  EXPECT_NEAR(two.major, two.scale * std::sqrt(12.5), 1e-12);
  // The tangent is compared because it is the same for an angle and that angle plus pi, and both
  // describe the same axis.
  EXPECT_NEAR(std::tan(two.angle), 4.0 / 3.0, 1e-12);
  pcoa::Ellipse flat = pcoa::dispersion_ellipse({{1, 2}, {2, 2}, {3, 2}});
  // All y are equal, so cyy and cxy are exactly 0 and the minor axis is compared without a
  // tolerance. The x deviations -1, 0 and 1 give the variance 2 / (3 - 1) = 1.
  EXPECT_EQ(flat.minor, 0.0);
  EXPECT_NEAR(flat.major, flat.scale, 1e-15);                    // variance 1
  EXPECT_NEAR(flat.scale, std::sqrt(5.991464547107979), 1e-15);  // qchisq(0.95, 2)
}

TEST(Hulls, KeepTheCornersOnly) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    // The expected corners run counterclockwise from the leftmost point. Points inside, on an edge
    // or repeated are left out, and a line keeps its two ends.
    std::vector<Point> hull;
  };
  const std::vector<Case> cases = {
      {"square with inside, edge and repeated points",
       {{1, 1}, {0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 2}, {0.5, 1.5}},
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"a line", {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {2, 2}}},
      {"two points", {{1, 0}, {0, 0}}, {{0, 0}, {1, 0}}},
      {"triangle", {{0, 0}, {4, 0}, {1, 3}, {1, 1}}, {{0, 0}, {4, 0}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Point> got = pcoa::convex_hull(c.points);
    // Stops the test on a wrong count, before the loop indexes both lists by k.
    ASSERT_EQ(got.size(), c.hull.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      // Exact comparison holds because the corners are input points, not computed ones.
      EXPECT_EQ(got[k].x, c.hull[k].x);
      EXPECT_EQ(got[k].y, c.hull[k].y);
    }
  }
}

}  // namespace
