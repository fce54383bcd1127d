// pcoa-plot on the results of pcoa-batch when they are large, odd or
// broken: coordinates files of every size pcoa-batch writes, files beside
// the input that are no files, values that would make the picture's
// arithmetic overflow, and options that must agree with a labelled table.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using plot_test::Element;
using plot_test::RunResult;
using plot_test::TempDir;

RunResult plot(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), PCOA_PLOT_BINARY);
  pcoa_test::Options o;
  o.cwd = dir.path();
  o.alarm = 20;  // a run that waits for a pipe ends by SIGALRM
  return pcoa_test::run(args, o);
}

// Every place and size in the picture is a finite number, every size at
// least 0.
void expect_drawable(const std::string& svg) {
  std::string error;
  std::optional<Element> root = plot_test::parse_xml(svg, error);
  ASSERT_TRUE(root) << error;
  std::function<void(const Element&)> walk = [&](const Element& e) {
    for (const auto& [key, value] : e.attributes) {
      static const std::vector<std::string> places = {"x",  "y", "x1", "y1", "x2",    "y2",    "cx",
                                                      "cy", "r", "rx", "ry", "width", "height"};
      const bool place = std::find(places.begin(), places.end(), key) != places.end();
      if (place) {
        const double v = e.number(key);
        EXPECT_TRUE(std::isfinite(v)) << "<" << e.name << " " << key << "=\"" << value << "\">";
        if (key == "r" || key == "rx" || key == "ry" || key == "width" || key == "height") {
          EXPECT_GE(v, 0.0) << "<" << e.name << " " << key << "=\"" << value << "\">";
        }
      }
      if (key == "points" || key == "d" || key == "transform" || place) {
        EXPECT_EQ(value.find("nan"), std::string::npos) << "<" << e.name << " " << key << ">";
        EXPECT_EQ(value.find("inf"), std::string::npos) << "<" << e.name << " " << key << ">";
      }
    }
    for (const Element& child : e.children) walk(child);
  };
  walk(*root);
}

// A coordinates.tsv in the form pcoa-batch writes: a header, then each
// object's label and its coordinates in shortest form.  Object i lies at
// (i % 7 - 3) / 3 on axis 1 and (i % 5 - 2) / 2 on axis 2, and at 1/7 or
// so of the size of a double's digits on the others.
std::string batch_coordinates(int n, int axes) {
  std::string out = "id";
  for (int a = 1; a <= axes; ++a) out += "\tPC" + std::to_string(a);
  out += '\n';
  char cell[32];
  for (int i = 0; i < n; ++i) {
    out += "object" + std::to_string(i + 1);
    for (int a = 1; a <= axes; ++a) {
      const double v = a == 1   ? (i % 7 - 3) / 3.0
                       : a == 2 ? (i % 5 - 2) / 2.0
                                : std::sin(i * 0.37 + a) / (a + 6.0);
      std::snprintf(cell, sizeof cell, "\t%.17g", v);
      out += cell;
    }
    out += '\n';
  }
  return out;
}

TEST(Faults, ACoordinatesFileOfTheSizeOfAnAnalysisOf1850Objects) {
  // 1,850 objects on 1,848 axes, as a corrected analysis keeps: 70 MB and
  // more, which an early bound of 64 MiB refused.
  TempDir dir;
  const int n = 1850, axes = n - 2;
  const std::string coordinates = batch_coordinates(n, axes);
  ASSERT_GT(coordinates.size(), std::size_t{64} << 20);
  dir.write("coordinates.tsv", coordinates);
  std::string eigenvalues = "axis\teigenvalue\n";
  for (int a = 1; a <= axes; ++a) {
    eigenvalues += std::to_string(a) + "\t" + std::to_string(4.0 / a) + "\n";
  }
  dir.write("eigenvalues.tsv", eigenvalues);
  RunResult r = plot(dir, {"coordinates.tsv", "--labels", "none", "-o", "all.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = dir.read("all.svg");
  EXPECT_NE(svg.find("id=\"object-1850\""), std::string::npos);
  // Axis 1's share: 4 of the sum of 4/a over the axes.
  double sum = 0.0;
  for (int a = 1; a <= axes; ++a) sum += 4.0 / a;
  char title[64];
  std::snprintf(title, sizeof title, "Axis 1 (%.1f %%)", 100.0 * 4.0 / sum);
  EXPECT_NE(svg.find(title), std::string::npos) << title;
}

struct BesideCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes eigenvalues.tsv, given the folder
  const char* trouble;                       // in the note
};

TEST(Faults, WhatIsBesideTheInputAndNoFileIsLeftAlone) {
  const BesideCase cases[] = {
      {"a named pipe nobody writes",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("eigenvalues.tsv").c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to itself",
       [](const TempDir& d) {
         ASSERT_EQ(::symlink("eigenvalues.tsv", d.file("eigenvalues.tsv").c_str()), 0);
       },
       "Too many levels of symbolic links"},
      {"a folder",
       [](const TempDir& d) { ASSERT_EQ(::mkdir(d.file("eigenvalues.tsv").c_str(), 0700), 0); },
       "not a regular file"},
  };
  // Three objects whose sums of squares are 8 and 2: shares 80 % and 20 %.
  const std::string table = "id\tPC1\tPC2\na\t2\t1\nb\t-2\t-1\nc\t0\t0\n";
  for (const BesideCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("coordinates.tsv", table);
    c.make(dir);
    RunResult r = plot(dir, {"coordinates.tsv", "-o", "p.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("left eigenvalues.tsv unread (" + std::string(c.trouble) +
                         "): the shares are those of the axes in coordinates.tsv"),
              std::string::npos)
        << r.err;
    EXPECT_NE(dir.read("p.svg").find("Axis 1 (80.0 %)"), std::string::npos);
  }

  // A path to eigenvalues.tsv longer than a path may be, beside an input
  // whose own name is short enough.
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0700), 0);
  dir.write("d/c", table);
  std::string input = "d/";
  while (input.size() < 4085) input += "./";
  input += "c";
  RunResult r = plot(dir, {input, "-o", "p.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("unread (File name too long)"), std::string::npos) << r.err;
}

struct ValueCase {
  const char* name;
  std::string coordinates;
  std::string eigenvalues;  // beside it; empty: none
  std::vector<std::string> args;
  int status;
  const char* message;  // in the error stream; empty: nothing
};

TEST(Faults, ValuesAtTheEdgesOfTheDoublesAreDrawnOrRefused) {
  const std::string groups = "id\tg\na\tx\nb\tx\nc\tx\nd\ty\ne\ty\nf\ty\n";
  auto six = [](double big) {
    std::string t = "id\tPC1\tPC2\n";
    const double at[6][2] = {{1, 2}, {-1, 1}, {0.5, -2}, {-2, -1}, {1.5, 0.5}, {0, 1.5}};
    char row[128];
    for (int i = 0; i < 6; ++i) {
      std::snprintf(row, sizeof row, "%c\t%.17g\t%.17g\n", 'a' + i, at[i][0] * big, at[i][1] * big);
      t += row;
    }
    return t;
  };
  const std::vector<ValueCase> cases = {
      {"eigenvalues whose sum overflows",
       six(1.0),
       "axis\teigenvalue\n1\t1.5e308\n2\t1e308\n3\t1e308\n",
       {},
       0,
       ""},
      {"coordinates whose squares overflow, with ellipses",
       six(1e200),
       "",
       {"--metadata", "m.tsv", "--colour-by", "g", "--ellipses", "--hulls"},
       0,
       ""},
      {"coordinates whose squares underflow, with ellipses",
       six(1e-200),
       "",
       {"--metadata", "m.tsv", "--colour-by", "g", "--ellipses"},
       0,
       ""},
      {"a coordinate beyond any analysis",
       six(1e306),
       "",
       {},
       3,
       "coordinates.tsv:2: \"1e+306\" is larger than any coordinate"},
      {"coordinates below any analysis", six(1e-310), "", {}, 3, "smaller than any analysis gives"},
      {"an axis without a positive eigenvalue",
       six(1.0),
       "axis\teigenvalue\n1\t3\n2\t-1\n",
       {},
       3,
       "eigenvalues.tsv: axis 2 has the eigenvalue -1, not positive"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("coordinates.tsv", c.coordinates);
    if (!c.eigenvalues.empty()) dir.write("eigenvalues.tsv", c.eigenvalues);
    dir.write("m.tsv", groups);
    std::vector<std::string> args = {"coordinates.tsv", "-o", "p.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = plot(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      expect_drawable(dir.read("p.svg"));
    } else {
      EXPECT_FALSE(dir.exists("p.svg"));
    }
  }
}

TEST(Faults, TheAxesCountMustAgreeWithALabelledTable) {
  TempDir dir;
  dir.write("coordinates.tsv", "id\tPC1\tPC2\na\t1\t2\nb\t-1\t-2\nc\t0.5\t-1\n");
  RunResult r = plot(dir, {"coordinates.tsv", "--axes-count", "3", "-o", "p.svg"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "pcoa-plot: coordinates.tsv: --axes-count 3, but the header names 2 axes for every "
            "object; give --axes-count 2 or leave it out\n");
  EXPECT_FALSE(dir.exists("p.svg"));
  r = plot(dir, {"coordinates.tsv", "--axes-count", "2", "-o", "p.svg"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
