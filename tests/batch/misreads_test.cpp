// Tables that would be read wrong without a word: each fixture written by
// the tool that writes such files, and what pcoa-batch makes of it.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace batch_test;

struct Misread {
  const char* name;
  const char* fixture;
  std::vector<std::string> args;
  int status;
  const char* err;  // the whole error stream
};

const std::vector<Misread> MISREADS = {
    // pandas' to_csv of a frame whose index is named and holds site ids: the
    // ids could be labels or a variable, and the run asks.
    {"named_index_of_numbers",
     "pandas-numbered-index.csv",
     {"--raw"},
     3,
     "pcoa-batch: DATA/pandas-numbered-index.csv:1:1: the first column, \"site\", holds whole "
     "numbers, each once: the objects' labels or a variable? give --row-labels yes for labels (as "
     "pandas writes a named index) or --row-labels no for a variable\n"},
    {"named_index_as_labels",
     "pandas-numbered-index.csv",
     {"--raw", "--row-labels", "yes", "--correction", "cailliez"},
     0,
     ""},
    {"named_index_as_a_variable",
     "pandas-numbered-index.csv",
     {"--raw", "--row-labels", "no", "--coefficient", "euclidean"},
     0,
     ""},
    // A header with an empty corner (R's write.csv) needs no answer.
    {"r_write_csv_labels", "r-raw.csv", {"--raw", "--correction", "cailliez"}, 0, ""},
    {"totals_row",
     "pandas-totals-row.csv",
     {"--raw"},
     3,
     "pcoa-batch: DATA/pandas-totals-row.csv:12:1: row 11 (\"Total\") is the sum of the other "
     "rows: a totals row is not an object; remove it\n"},
    {"totals_column",
     "r-totals-column.csv",
     {"--raw"},
     3,
     "pcoa-batch: DATA/r-totals-column.csv:2:27: column 9 (\"total\") is the sum of the other "
     "columns: a totals column is not a variable; remove it\n"},
    // R's write.csv of a distance matrix, given as a raw table: it runs, with
    // a note.
    {"distances_given_as_raw",
     "r-write-csv.csv",
     {"--raw", "--correction", "cailliez"},
     0,
     "pcoa-batch: note: the table is square, symmetric and 0 on its diagonal, as a distance "
     "matrix is; it is analysed as a raw table, as --raw asks; without --raw it is analysed as "
     "distances\n"},
    // pandas' to_csv of numbered columns under a named index: the header has
    // no text but the index's name, as a first object without a header
    // would, and the run asks.
    {"numbered_columns_under_a_named_index",
     "pandas-numbered-columns.csv",
     {"--raw"},
     3,
     "pcoa-batch: DATA/pandas-numbered-columns.csv:1:1: the first row, \"site\" and whole "
     "numbers, each once, may be a header of numeric names or an object: give --header yes for "
     "names (as pandas writes a named index over numbered columns) or --header no for an "
     "object\n"},
    {"numbered_columns_as_a_header",
     "pandas-numbered-columns.csv",
     {"--raw", "--header", "yes", "--correction", "cailliez"},
     0,
     ""},
    // BIOM's classic TSV: samples in columns, a taxonomy column at the end.
    {"biom_otu_table",
     "biom-otu-table.tsv",
     {"--raw", "--correction", "cailliez"},
     0,
     "pcoa-batch: note: the last column, \"taxonomy\", holds text, not values: it is left out\n"
     "pcoa-batch: note: a BIOM table: its columns, the samples, are the objects, and its rows "
     "the variables\n"},
    // An OTU table given as a matrix.
    {"biom_otu_table_as_a_matrix",
     "biom-otu-table.tsv",
     {},
     3,
     "pcoa-batch: DATA/biom-otu-table.tsv:2:1: a BIOM table holds counts in samples, not "
     "distances; add --raw\n"},
};

void PrintTo(const Misread& m, std::ostream* os) { *os << m.name; }

class Misreads : public testing::TestWithParam<Misread> {};

TEST_P(Misreads, StopOrNoteAsTheTableAsks) {
  const Misread& m = GetParam();
  TempDir dir;
  std::vector<std::string> args = {DATA + "/" + m.fixture, "-o", dir / "out"};
  args.insert(args.end(), m.args.begin(), m.args.end());
  const Result r = batch(args);
  std::string expected = m.err;
  const std::string::size_type at = expected.find("DATA/");
  if (at != std::string::npos) expected.replace(at, 4, DATA);
  EXPECT_EQ(r.status, m.status) << r.err;
  EXPECT_EQ(r.err, expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, Misreads, testing::ValuesIn(MISREADS),
                         [](const testing::TestParamInfo<Misread>& i) { return i.param.name; });

// Devices that never end are refused at their first NUL, not read until
// the memory runs out.
TEST(Bounds, EndlessDevicesAreRefusedAtTheirFirstNul) {
  for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
    const Result r = batch({device, "--stdout"});
    EXPECT_EQ(r.status, 3) << device;
    EXPECT_EQ(r.err.rfind("pcoa-batch: " + device + ":", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": a NUL byte, which no text holds: this is not a text file"),
              std::string::npos)
        << r.err;
  }
}

TEST(Misreads, NumberedColumnsReadAsAHeaderLeaveTheSitesAlone) {
  const Result r =
      batch({DATA + "/pandas-numbered-columns.csv", "--raw", "--header", "yes", "--stdout", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11);
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 7), "site01\t");
}

TEST(Misreads, NamedIndexReadAsLabelsGivesTheSitesTheirIds) {
  TempDir dir;
  const Result r = batch(
      {DATA + "/pandas-numbered-index.csv", "--raw", "--row-labels", "yes", "--stdout", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Ten sites, 101 to 164, eight species: the site column is no variable.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')).find("PC9"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 4), "101\t");
}

// Files that hold the same data as another in another form give the same
// coordinates: the bits where the numbers are the same, else to rounding.
TEST(Misreads, AnotherFormOfTheSameDataGivesTheSameCoordinates) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> same_as;
    bool bits;
  };
  const std::vector<Case> cases = {
      {{"skbio-comments.tsv"}, {"skbio-distance-matrix.tsv"}, true},
      {{"pandas-named-numbers.csv"}, {"pandas-to-csv.csv"}, true},
      {{"biom-otu-table.tsv", "--raw"}, {"pandas-raw.csv", "--raw"}, true},
      {{"pandas-otus-by-sites.tsv", "--raw", "--samples-in-columns"},
       {"pandas-raw.csv", "--raw"},
       true},
      {{"phylip-lower-similarity.phy", "--similarity"}, {"phylip-lower.phy"}, false},
  };
  const auto coordinates = [](std::vector<std::string> args) {
    args[0] = DATA + "/" + args[0];
    args.insert(args.end(), {"--stdout", "-q"});
    const Result r = batch(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    return r.out;
  };
  for (const Case& c : cases) {
    const std::string got = coordinates(c.args);
    const std::string want = coordinates(c.same_as);
    // The labels aside (the numbered files label their objects otherwise).
    const auto values = [](const std::string& text) {
      std::vector<double> v;
      std::istringstream in(text.substr(text.find('\n') + 1));
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream cells(line.substr(line.find('\t') + 1));
        double x = 0.0;
        while (cells >> x) v.push_back(x);
      }
      return v;
    };
    const std::vector<double> a = values(got);
    const std::vector<double> b = values(want);
    ASSERT_EQ(a.size(), b.size()) << c.args[0];
    ASSERT_GT(a.size(), 10u) << c.args[0];
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (c.bits) {
        EXPECT_EQ(a[k], b[k]) << c.args[0] << " value " << k;
      } else {
        EXPECT_NEAR(a[k], b[k], 1e-12) << c.args[0] << " value " << k;
      }
    }
    if (c.args[0] != "pandas-named-numbers.csv") {
      EXPECT_EQ(got.substr(got.find('\n') + 1, 6), "site01") << c.args[0];
    }
  }
}

}  // namespace
