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

TEST(Misreads, NamedIndexReadAsLabelsGivesTheSitesTheirIds) {
  TempDir dir;
  const Result r = batch(
      {DATA + "/pandas-numbered-index.csv", "--raw", "--row-labels", "yes", "--stdout", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Ten sites, 101 to 164, eight species: the site column is no variable.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')).find("PC9"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 4), "101\t");
}

}  // namespace
