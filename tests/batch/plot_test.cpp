// Labels flow to pcoa-plot: it reads coordinates.tsv, labels the points
// with the ids, takes the shares from eigenvalues.tsv beside it, and reports
// a broken table with its line.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace batch_test;

const std::string PLOT = PCOA_PLOT_BINARY;

TEST(Plot, LabelsAndSharesFromTheBatchFolder) {
  TempDir dir;
  Result r = batch({DATA + "/pandas-to-csv.csv", "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  Result p = run({PLOT, dir / "out/coordinates.tsv", "-o", dir / "with.svg"});
  ASSERT_EQ(p.status, 0) << p.err;
  const std::string svg = slurp(dir / "with.svg");
  for (const char* site : {">site01<", ">site07<", ">site10<"}) {
    EXPECT_NE(svg.find(site), std::string::npos) << site;
  }
  // Axis 1 carries 1.00169 of the 1.49276 that the six kept axes sum to
  // (eigenvalues.tsv): 67.1 %.  Without eigenvalues.tsv the shares come
  // from the coordinates' sums of squares, which round the same way here.
  EXPECT_NE(svg.find("Axis 1 (67.1 %)"), std::string::npos);

  // A doctored eigenvalues.tsv shows that the shares are read from it.
  spill(dir / "out/eigenvalues.tsv",
        "axis\teigenvalue\n1\t3\n2\t0.5\n3\t0.25\n4\t0.125\n5\t0.0625\n6\t0.0625\n7\t0\n8\t0\n"
        "9\t0\n10\t0\n");
  p = run({PLOT, dir / "out/coordinates.tsv", "-o", dir / "doctored.svg"});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_NE(slurp(dir / "doctored.svg").find("Axis 1 (75.0 %)"), std::string::npos);
}

TEST(Plot, ABrokenTableNamesItsLine) {
  TempDir dir;
  spill(dir / "coordinates.tsv", "id\tPC1\tPC2\na\t1\t2\nb\t3\n");
  Result p = run({PLOT, dir / "coordinates.tsv", "-o", dir / "x.svg"});
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.err, "pcoa-plot: " + (dir / "coordinates.tsv") +
                       ":3: rows of unequal length: 1 coordinates where the header names 2\n");
  EXPECT_FALSE(exists(dir / "x.svg"));
}

// A label that coordinates.tsv quotes is drawn as it was read.
TEST(Plot, QuotedLabelsAreDrawnAsTheyWere) {
  TempDir dir;
  spill(dir / "m.csv",
        ",\"a\"\"b\",\"#h\",\"it's\"\n\"a\"\"b\",0,1,2\n\"#h\",1,0,1.5\n\"it's\",2,1.5,0\n");
  ASSERT_EQ(batch({dir / "m.csv", "-o", dir / "out", "--quiet"}).status, 0);
  ASSERT_EQ(slurp(dir / "out/coordinates.tsv").substr(0, 18), "id\tPC1\tPC2\n\"a\"\"b\"\t");
  Result p = run({PLOT, dir / "out/coordinates.tsv", "--labels", "all"});
  ASSERT_EQ(p.status, 0) << p.err;
  for (const char* text : {">a&quot;b<", ">#h<", ">it&apos;s<"}) {
    EXPECT_NE(p.out.find(text), std::string::npos) << text;
  }
}

}  // namespace

namespace {

// The value of attribute key in the first element at or after from.
double attribute(const std::string& svg, std::size_t from, const std::string& key) {
  const std::size_t at = svg.find(" " + key + "=\"", from);
  if (at == std::string::npos) return NAN;
  return std::stod(svg.substr(at + key.size() + 3));
}

struct Arrow {
  std::string name;
  double x1, y1, x2, y2;
};

std::vector<Arrow> arrows_of(const std::string& svg) {
  std::vector<Arrow> out;
  const std::string open = "<g class=\"arrow\" data-variable=\"";
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const std::size_t name = at + open.size();
    const std::size_t line = svg.find("<line", at);
    out.push_back({svg.substr(name, svg.find('"', name) - name), attribute(svg, line, "x1"),
                   attribute(svg, line, "y1"), attribute(svg, line, "x2"),
                   attribute(svg, line, "y2")});
  }
  return out;
}

// Axis 1 is made from "driver": 30 objects on a line by it, with two small
// variables beside it, at Euclidean distances; "noise" has nothing to do
// with the axes, "side" splits the objects by the small variable w.
TEST(Plot, TheBiplotDrawsTheStrongestVariableAlongItsAxis) {
  TempDir dir;
  std::string table = ",driver,w,z\n", env = "id\tdriver\tnoise\tside\n";
  std::uint64_t s = 99;
  auto uniform = [&] {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 30; ++i) {
    const double w = 2 * uniform(), z = 2 * uniform();
    const std::string id = "o" + std::to_string(i + 1);
    table +=
        id + "," + std::to_string(i) + "," + std::to_string(w) + "," + std::to_string(z) + "\n";
    env += id + "\t" + std::to_string(i + 0.1 * uniform()) + "\t" + std::to_string(uniform()) +
           "\t" + (w < 1 ? "low" : "high") + "\n";
  }
  spill(dir / "t.csv", table);
  spill(dir / "env.tsv", env);
  Result r = batch({dir / "t.csv", "--raw", "--coefficient", "euclidean", "--fit", dir / "env.tsv",
                    "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Which way axis 1 runs: the object of the largest driver lies at its end.
  const std::string coordinates = slurp(dir / "out/coordinates.tsv");
  const std::size_t last = coordinates.find("\no30\t");
  ASSERT_NE(last, std::string::npos);
  const double sign = std::stod(coordinates.substr(last + 5)) > 0 ? 1.0 : -1.0;

  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--biplot", "2"},
        std::vector<std::string>{"--biplot-from", dir / "out/variables.tsv"}}) {
    SCOPED_TRACE(extra[0]);
    std::vector<std::string> args = {PLOT, dir / "out/coordinates.tsv", "-o", dir / "b.svg",
                                     "--replace"};
    args.insert(args.end(), extra.begin(), extra.end());
    Result p = run(args);
    ASSERT_EQ(p.status, 0) << p.err;
    const std::string svg = slurp(dir / "b.svg");
    const std::vector<Arrow> arrows = arrows_of(svg);
    ASSERT_GE(arrows.size(), 1u);
    auto length = [](const Arrow& a) { return std::hypot(a.x2 - a.x1, a.y2 - a.y1); };
    const auto longest = std::max_element(arrows.begin(), arrows.end(),
                                          [&](auto& a, auto& b) { return length(a) < length(b); });
    EXPECT_EQ(longest->name, "driver");
    // Along axis 1, the way the driver grows (across the page is x; up
    // the page is -y).
    EXPECT_GT(sign * (longest->x2 - longest->x1) / length(*longest), 0.99);
    // The arrows fill three quarters of the plot: no arrow reaches past
    // 3/4 of the way from the origin to a side, and one reaches it.
    const std::size_t frame = svg.find("<rect class=\"frame\"");
    const double left = attribute(svg, frame, "x"), top = attribute(svg, frame, "y");
    const double right = left + attribute(svg, frame, "width");
    const double bottom = top + attribute(svg, frame, "height");
    double most = 0.0;
    for (const Arrow& a : arrows) {
      for (double share : {(a.x2 - a.x1) / (right - a.x1), (a.x2 - a.x1) / (left - a.x1),
                           (a.y2 - a.y1) / (bottom - a.y1), (a.y2 - a.y1) / (top - a.y1)}) {
        EXPECT_LE(share, 0.75 + 1e-4) << a.name;
        most = std::max(most, share);
      }
    }
    EXPECT_NEAR(most, 0.75, 1e-4);
    EXPECT_NE(svg.find(">driver</text>"), std::string::npos);
  }
  // The factor's levels are crosses, labelled.
  Result p = run({PLOT, dir / "out/coordinates.tsv", "--biplot", "-o", dir / "f.svg"});
  ASSERT_EQ(p.status, 0) << p.err;
  const std::string svg = slurp(dir / "f.svg");
  EXPECT_NE(svg.find("<g class=\"centroid\" data-level=\"side=low\">"), std::string::npos);
  EXPECT_NE(svg.find(">side=high</text>"), std::string::npos);
}

}  // namespace
