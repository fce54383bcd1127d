// The readers, case by case: the format found, the labels, the numbers and
// their places, for the shapes the tools write and the quirks of CSV.
#include <gtest/gtest.h>

#include "batch/failure.hpp"
#include "batch/table.hpp"

namespace {

using pcoa::batch::Failure;
using pcoa::batch::Format;
using pcoa::batch::ReadOptions;
using pcoa::batch::Table;

struct Shape {
  const char* name;
  const char* text;
  bool raw;
  const char* format;
  std::vector<std::string> rows;     // row labels
  std::vector<std::string> columns;  // header labels
  std::vector<double> values;
};

const std::vector<Shape> SHAPES = {
    {"csv_as_r_writes",
     "\"\",\"a\",\"b\"\n\"a\",0,0.5\n\"b\",0.5,0\n",
     false,
     "csv",
     {"a", "b"},
     {"a", "b"},
     {0, 0.5, 0.5, 0}},
    {"byte_order_mark_and_crlf",
     "\xEF\xBB\xBF,a,b\r\na,0,1e-3\r\nb,1e-3,0\r\n",
     false,
     "csv",
     {"a", "b"},
     {"a", "b"},
     {0, 0.001, 0.001, 0}},
    {"quoted_delimiters_quotes_and_line_ends",
     "\"\",\"x, y\",\"say \"\"hi\"\"\"\n\"x, y\",0,2\n\"say \"\"hi\"\"\",2,0\n",
     false,
     "csv",
     {"x, y", "say \"hi\""},
     {"x, y", "say \"hi\""},
     {0, 2, 2, 0}},
    {"numbers_as_labels_when_quoted",
     "\"1\" \"2\"\n\"1\" 0 3\n\"2\" 3 0\n",
     false,
     "blank-separated",
     {"1", "2"},
     {"1", "2"},
     {0, 3, 3, 0}},
    {"header_one_short_as_write_table_unquoted",
     "1 2\n1 0 3\n2 3 0\n",
     false,
     "blank-separated",
     {"1", "2"},
     {"1", "2"},
     {0, 3, 3, 0}},
    {"pandas_numbered_labels",
     ",0,1\n0,0.0,4.0\n1,4.0,0.0\n",
     false,
     "csv",
     {"0", "1"},
     {"0", "1"},
     {0, 4, 4, 0}},
    {"scikit_bio",
     "\ta\tb\na\t0.0\t0.25\nb\t0.25\t0.0\n",
     false,
     "skbio",
     {"a", "b"},
     {"a", "b"},
     {0, 0.25, 0.25, 0}},
    {"semicolons_and_decimal_commas",
     "\"\";\"a\";\"b\"\n\"a\";0;0,75\n\"b\";0,75;0\n",
     false,
     "csv-semicolon",
     {"a", "b"},
     {"a", "b"},
     {0, 0.75, 0.75, 0}},
    {"header_without_row_labels", "a,b\n0,2\n2,0\n", false, "csv", {}, {"a", "b"}, {0, 2, 2, 0}},
    {"row_labels_without_header",
     "a 0 2\nb 2 0\n",
     false,
     "blank-separated",
     {"a", "b"},
     {},
     {0, 2, 2, 0}},
    {"bare_blanks_runs_and_tabs_lines",
     "  0    2   \n\n 2  0\n",
     false,
     "bare",
     {},
     {},
     {0, 2, 2, 0}},
    {"bare_commas", "0,2\n2,0\n", false, "bare", {}, {}, {0, 2, 2, 0}},
    {"bare_arranged_over_lines",
     "0 1 2\n1 0 3 2\n3 0\n",
     false,
     "bare",
     {},
     {},
     {0, 1, 2, 1, 0, 3, 2, 3, 0}},
    {"bare_signs_and_exponents",
     "+0 -1.5E+2\n.5 1e-310\n",
     false,
     "bare",
     {},
     {},
     {0, -150, 0.5, 1e-310}},
    {"phylip_square",
     "2\nalpha 0 1.5\nbeta  1.5 0\n",
     false,
     "phylip-square",
     {"alpha", "beta"},
     {"alpha", "beta"},
     {0, 1.5, 1.5, 0}},
    {"phylip_lower",
     "  3\na\nb 1\nc 2 3\n",
     false,
     "phylip-lower",
     {"a", "b", "c"},
     {"a", "b", "c"},
     {0, 1, 2, 1, 0, 3, 2, 3, 0}},
    {"phylip_lower_with_diagonal",
     "3\na 0\nb 1 0\nc 2 3 0\n",
     false,
     "phylip-lower",
     {"a", "b", "c"},
     {"a", "b", "c"},
     {0, 1, 2, 1, 0, 3, 2, 3, 0}},
    {"raw_with_header_and_row_names",
     "site,sp1,sp2,sp3\ns1,1,2,3\ns2,4,5,6\n",
     true,
     "csv",
     {"s1", "s2"},
     {"sp1", "sp2", "sp3"},
     {1, 2, 3, 4, 5, 6}},
    {"raw_without_row_names_as_r_writes_them",
     "\"sp1\",\"sp2\"\n1,2\n3,4\n",
     true,
     "csv",
     {},
     {"sp1", "sp2"},
     {1, 2, 3, 4}},
    {"raw_bare_rows", "1 2 3\n4 5 6\n", true, "blank-separated", {}, {}, {1, 2, 3, 4, 5, 6}},
    {"raw_tsv_decimal_commas_forced", "1,5\t2\n3\t4,25\n", true, "tsv", {}, {}, {1.5, 2, 3, 4.25}},
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class Shapes : public testing::TestWithParam<Shape> {};

TEST_P(Shapes, FormatLabelsAndValues) {
  const Shape& s = GetParam();
  ReadOptions o;
  o.raw = s.raw;
  o.decimal_comma = std::string(s.name) == "raw_tsv_decimal_commas_forced";
  Table t;
  try {
    t = pcoa::batch::read_table("in", s.text, o);
  } catch (const Failure& f) {
    FAIL() << f.message;
  }
  EXPECT_EQ(t.format, s.format);
  EXPECT_EQ(t.row_labels, s.rows);
  EXPECT_EQ(t.column_labels, s.columns);
  EXPECT_EQ(t.values, s.values);
  EXPECT_EQ(static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns),
            s.values.size());
}

INSTANTIATE_TEST_SUITE_P(Readers, Shapes, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& i) {
                           return std::string(i.param.name);
                         });

TEST(Places, EveryValueKnowsItsLineAndColumn) {
  const Table t =
      pcoa::batch::read_table("in", "\"\",\"a\",\"b\"\r\n\"a\",0,12.5\n\n\"b\",12.5,0\n", {});
  EXPECT_EQ(t.line, (std::vector<int>{2, 4}));
  EXPECT_EQ(t.column, (std::vector<int>{5, 7, 5, 10}));
  EXPECT_EQ(t.header_line, 1);
}

TEST(Numbers, NearestDoubleAndNothingElse) {
  double v = 0.0;
  EXPECT_TRUE(pcoa::batch::parse_number("0.1", false, v));
  EXPECT_EQ(v, 0.1);
  EXPECT_TRUE(pcoa::batch::parse_number("2.2250738585072011e-308", false, v));
  EXPECT_EQ(v, 2.2250738585072011e-308);
  EXPECT_TRUE(pcoa::batch::parse_number("0,5", true, v));
  EXPECT_EQ(v, 0.5);
  for (const char* bad : {"", "1.2.3", "0x10", "1e", "--1", "+-1", "1,5", "1 2", "abc"}) {
    EXPECT_FALSE(pcoa::batch::parse_number(bad, false, v)) << bad;
  }
  EXPECT_FALSE(pcoa::batch::parse_number("1.234,5", true, v));
}

}  // namespace
