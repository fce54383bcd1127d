// Files written by R, pandas, scikit-bio and in PHYLIP's layout give the
// same analysis as the console program on the bare numbers: listing.txt
// byte for byte the console's results file, and the coordinates,
// eigenvalues and constants bit for bit those of the front ends' analysis
// run on the bare numbers of the fixture's twin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "shared/analysis.hpp"
#include "support.hpp"

namespace {

using namespace batch_test;

// One fixture described twice: args tells pcoa-batch what to do, while raw, nvar, similarity and
// the codes tell the console and the core run. The two halves must ask for the same analysis, so
// "lingoes" goes with method_code 1, "cailliez" with 2 and no correction with 3. For a case that
// is not raw, nvar and the transform and coefficient codes stay 0 and are not read.
struct Case {
  const char* name;
  const char* fixture;
  const char* twin;  // the same numbers, bare
  std::vector<std::string> args;
  bool raw;
  int nvar;
  bool similarity;
  int transform_code;  // the console's menu codes
  int coefficient_code;
  int method_code;
  bool intermediate;
  const char* first_label;
};

// Several fixtures share a twin: the decimal-comma file and the lower triangle with zeros both
// answer to r-write-csv.bare, so different layouts must lead to the same numbers.
const std::vector<Case> CASES = {
    {"r_write_csv_lingoes",
     "r-write-csv.csv",
     "r-write-csv.bare",
     {"--correction", "lingoes"},
     false,
     0,
     false,
     0,
     0,
     1,
     false,
     "site01"},
    {"r_write_csv_none_intermediate",
     "r-write-csv.csv",
     "r-write-csv.bare",
     {"--intermediate"},
     false,
     0,
     false,
     0,
     0,
     3,
     true,
     "site01"},
    {"r_write_table_numbered_sites_cailliez",
     "r-write-table-numbers.txt",
     "r-write-table-numbers.bare",
     {"--correction", "cailliez"},
     false,
     0,
     false,
     0,
     0,
     2,
     false,
     "1"},
    {"r_write_csv2_decimal_commas",
     "r-write-csv2.csv",
     "r-write-csv.bare",
     {"--correction", "cailliez", "--intermediate"},
     false,
     0,
     false,
     0,
     0,
     2,
     true,
     "site01"},
    {"r_lower_triangle_with_zeros",
     "r-lower-zeros.csv",
     "r-write-csv.bare",
     {"--lower", "--correction", "lingoes"},
     false,
     0,
     false,
     0,
     0,
     1,
     false,
     "site01"},
    {"r_similarities",
     "r-similarity.csv",
     "r-similarity.bare",
     {"--similarity", "--correction", "lingoes"},
     false,
     0,
     true,
     0,
     0,
     1,
     false,
     "site01"},
    {"pandas_to_csv",
     "pandas-to-csv.csv",
     "pandas-to-csv.bare",
     {"--correction", "cailliez"},
     false,
     0,
     false,
     0,
     0,
     2,
     false,
     "site01"},
    {"skbio_distance_matrix",
     "skbio-distance-matrix.tsv",
     "skbio-distance-matrix.bare",
     {"--correction", "lingoes", "--intermediate"},
     false,
     0,
     false,
     0,
     0,
     1,
     true,
     "site01"},
    {"phylip_square",
     "phylip-square.phy",
     "phylip-square.bare",
     {},
     false,
     0,
     false,
     0,
     0,
     3,
     false,
     "site01"},
    {"phylip_lower",
     "phylip-lower.phy",
     "phylip-square.bare",
     {"--correction", "cailliez"},
     false,
     0,
     false,
     0,
     0,
     2,
     false,
     "site01"},
    {"r_raw_sqrt_bray_cailliez",
     "r-raw.csv",
     "r-raw.bare",
     {"--raw", "--transform", "sqrt", "--coefficient", "bray", "--correction", "cailliez"},
     true,
     8,
     false,
     1,
     1,
     2,
     false,
     "site01"},
    {"pandas_raw_hellinger_intermediate",
     "pandas-raw.csv",
     "pandas-raw.bare",
     {"--raw", "--transform", "ln1", "--coefficient", "hellinger", "--correction", "lingoes",
      "--intermediate"},
     true,
     8,
     false,
     4,
     4,
     1,
     true,
     "site01"},
    {"r_raw_chisq",
     "r-raw.csv",
     "r-raw.bare",
     {"--raw", "--coefficient", "chisq"},
     true,
     8,
     false,
     0,
     3,
     3,
     false,
     "site01"},
};

// Reads numbers separated by white space, line breaks included, since strtod skips it. Reading
// ends at the first text that is not a number, without an error, so a stray word shortens the list
// and with it the n worked out from its length.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  const char* p = text.c_str();
  char* end = nullptr;
  for (;;) {
    double x = std::strtod(p, &end);
    // strtod leaves end at p when it converts nothing, which happens at the end of the text too.
    if (end == p) break;
    v.push_back(x);
    p = end;
  }
  return v;
}

// Row 0 is the header. An empty last cell is dropped, because getline yields nothing after a final
// tab.
std::vector<std::vector<std::string>> tsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream l(line);
    std::string cell;
    while (std::getline(l, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The console's standard answers, one a line, in the order it asks for them. A minus sign on the
// data choice asks for the intermediate results. The raw chi-square case gives 1, results.txt, 2,
// in.txt, n, 8, 0, 3, 3, 0.
std::string answers(const Case& c, int n) {
  std::string a = "1\nresults.txt\n";
  if (c.raw) {
    a += std::string(c.intermediate ? "-2" : "2") + "\nin.txt\n" + std::to_string(n) + "\n" +
         std::to_string(c.nvar) + "\n" + std::to_string(c.transform_code) + "\n" +
         std::to_string(c.coefficient_code) + "\n";
  } else {
    a += std::string(c.intermediate ? "-1" : "1") + "\nin.txt\n" + std::to_string(n) + "\n" +
         (c.similarity ? "1" : "0") + "\n";
  }
  return a + std::to_string(c.method_code) + "\n0\n";
}

// Method codes start at 1, so code c is entry c - 1; code 3 is none.
const pcoa::Method METHOD[] = {pcoa::Method::lingoes, pcoa::Method::cailliez, pcoa::Method::none};
// Transform codes start at 0 and index this table directly, unlike the two tables beside it.
const pcoa::Transform TRANSFORM[] = {pcoa::Transform::none, pcoa::Transform::sqrt,
                                     pcoa::Transform::root4, pcoa::Transform::ln,
                                     pcoa::Transform::ln1};
// Entry c - 1 belongs to coefficient code c: code 4 picks hellinger.
const pcoa::Coefficient COEFFICIENT[] = {
    pcoa::Coefficient::bray_curtis, pcoa::Coefficient::sqrt_bray_curtis,
    pcoa::Coefficient::chi_square, pcoa::Coefficient::hellinger, pcoa::Coefficient::euclidean};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would print the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Fixture : public testing::TestWithParam<Case> {};

TEST_P(Fixture, SameListingAndBitsAsTheConsoleOnTheBareNumbers) {
  const Case& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {DATA + "/" + c.fixture, "-o", dir / "out", "--quiet"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Result r = batch(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string bare = slurp(DATA + "/" + c.twin);
  const std::vector<double> v = numbers(bare);
  // The bare file carries no size. A raw table has nvar values per object; a square matrix of 100
  // values has 10 objects, and lround keeps the root from being cut to 9 by rounding error.
  const int n = c.raw ? static_cast<int>(v.size()) / c.nvar
                      : static_cast<int>(std::lround(std::sqrt(static_cast<double>(v.size()))));
  // The name must match the one given in answers().
  spill(dir / "in.txt", bare);
  // Starts as a failure, so a status that is never set cannot pass for success.
  int status = -1;
  const std::string console = console_results(dir.path(), answers(c, n), &status);
  ASSERT_EQ(status, 0);
  // Two empty texts would compare equal below.
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(slurp(dir / "out/listing.txt"), console);

  // The core on the bare numbers, read by strtod.
  pcoa::Workspace ws(n, c.raw ? c.nvar : n);
  if (c.raw) {
    // The list runs row by row from 0 and the workspace counts from 1: with 8 variables, object 2,
    // variable 3 is v[10].
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= c.nvar; ++j)
        ws.alpha(i, j) = v[static_cast<std::size_t>((i - 1) * c.nvar + j - 1)];
    // The transform changes ws.alpha in place, so it must come before the distances are computed
    // from it.
    ASSERT_FALSE(pcoa::transform(ws.alpha, n, c.nvar, TRANSFORM[c.transform_code]).failed());
    ASSERT_FALSE(pcoa::distance(ws.alpha, ws.d, ws.colsum, ws.rowsum, n, c.nvar,
                                COEFFICIENT[c.coefficient_code - 1])
                     .failed());
  } else {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) ws.d(i, j) = v[static_cast<std::size_t>((i - 1) * n + j - 1)];
    pcoa::to_distances(ws.d, n, c.similarity);
  }
  pcoa::Observer quiet;
  // Afterwards ws.alpha holds the coordinates and ws.eigval the eigenvalues, which the checks
  // below read. The intermediate flag has no part here; only the listing covers it.
  const pcoa::Analysis a =
      pcoa::analyse_distances(ws, n, METHOD[c.method_code - 1], false, quiet).analysis;
  ASSERT_EQ(a.status, pcoa::Status::done);

  const auto coords = tsv(slurp(dir / "out/coordinates.tsv"));
  ASSERT_EQ(coords.size(), static_cast<std::size_t>(n) + 1);
  ASSERT_EQ(coords[0].size(), static_cast<std::size_t>(a.axes) + 1);
  EXPECT_EQ(coords[0][0], "id");
  EXPECT_EQ(coords[0][1], "PC1");
  EXPECT_EQ(coords[1][0], c.first_label);
  // The header row and the id column take index 0, so i and j address the file and the workspace
  // alike.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= a.axes; ++j) {
      const double got = std::strtod(
          coords[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].c_str(), nullptr);
      // Exact equality on purpose: the file must carry enough digits for strtod to give back the
      // same double.
      EXPECT_EQ(got, ws.alpha(i, j)) << "object " << i << ", axis " << j;
    }
  }
  const auto eig = tsv(slurp(dir / "out/eigenvalues.tsv"));
  // There is a row for each of the n eigenvalues, not just for the axes kept.
  ASSERT_EQ(eig.size(), static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(std::strtod(eig[static_cast<std::size_t>(k)][1].c_str(), nullptr), ws.eigval(k));
  }
  const auto s = nlohmann::json::parse(slurp(dir / "out/summary.json"));
  EXPECT_EQ(s["objects"], n);
  EXPECT_EQ(s["passes"], a.passes);
  // A constant is reported only when a second pass was run with its own method; otherwise it is
  // null, even if a correction was asked for.
  if (a.passes == 2 && c.method_code == 1) {
    EXPECT_EQ(s["c1"].get<double>(), -a.lambda);
  } else {
    EXPECT_TRUE(s["c1"].is_null());
  }
  if (a.passes == 2 && c.method_code == 2) {
    EXPECT_EQ(s["c2"].get<double>(), a.c2);
  } else {
    EXPECT_TRUE(s["c2"].is_null());
  }
  // pass[0] is the analysis before any correction.
  EXPECT_EQ(s["eigenvalues"]["negative_before_correction"], a.pass[0].negative);
}

INSTANTIATE_TEST_SUITE_P(Tools, Fixture, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& i) {
                           // GoogleTest allows only letters, digits and underscores here, and each
                           // name must be unique.
                           return std::string(i.param.name);
                         });

}  // namespace
