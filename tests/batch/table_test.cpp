// The readers, case by case: the format found, the labels, the numbers and
// their places, for the shapes the tools write and the quirks of CSV.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "batch/failure.hpp"
#include "batch/table.hpp"

namespace {

using pcoa::batch::Failure;
using pcoa::Format;
using pcoa::batch::ReadOptions;
using pcoa::batch::Table;

// One text and what read_table must make of it. An empty list of labels means that the text gives
// none, not that the labels go unchecked.
struct Shape {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* text;
  bool raw;
  const char* format;
  std::vector<std::string> rows;     // row labels
  std::vector<std::string> columns;  // header labels
  // Row by row, and always the full table: a triangular text is expected filled out on both sides
  // of the diagonal.
  std::vector<double> values;
};

// The fields follow the order of Shape. For phylip_lower, "b 1" and "c 2 3" must come back as the
// rows 0 1 2, 1 0 3 and 2 3 0. In bare_arranged_over_lines the lines hold 3, 4 and 2 numbers; only
// their total of 9 gives the order 3. bare_signs_and_exponents is neither symmetric nor free of
// negative values and is still expected to be read, so this step must not judge whether the
// numbers are distances.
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
    // A first column of whole numbers, each once, would be asked about.
    {"raw_without_row_names_as_r_writes_them",
     "\"sp1\",\"sp2\"\n1,2\n1,4\n",
     true,
     "csv",
     {},
     {"sp1", "sp2"},
     {1, 2, 1, 4}},
    {"raw_bare_rows", "1 2 3\n4 5 6\n", true, "blank-separated", {}, {}, {1, 2, 3, 4, 5, 6}},
    {"raw_tsv_decimal_commas_forced", "1,5\t2\n3\t4,25\n", true, "tsv", {}, {}, {1.5, 2, 3, 4.25}},
    // Blanks in some places and commas in others, as pcoa reads bare numbers.
    {"bare_blanks_and_commas_mixed",
     "0, 1 2\n1 0, 3\n2,3 0\n",
     false,
     "bare",
     {},
     {},
     {0, 1, 2, 1, 0, 3, 2, 3, 0}},
    {"raw_one_column_under_a_header",
     "x\n1\n2\n4\n",
     true,
     "blank-separated",
     {},
     {"x"},
     {1, 2, 4}},
    {"comments_before_scikit_bio",
     "# Bray-Curtis\n  # made by hand\n\ta\tb\na\t0.0\t0.25\nb\t0.25\t0.0\n",
     false,
     "skbio",
     {"a", "b"},
     {"a", "b"},
     {0, 0.25, 0.25, 0}},
    {"header_that_begins_with_a_hash",
     "# from the mapping\n#SampleID,sp1,sp2\ns1,1,2\ns2,3,5\n",
     true,
     "csv",
     {"s1", "s2"},
     {"sp1", "sp2"},
     {1, 2, 3, 5}},
    // Numbered labels under a named index: the header has no text but its
    // corner, and the matrix is square only with it as the header.
    {"numbered_labels_under_a_named_index",
     "id,7,9\n7,0.0,4.0\n9,4.0,0.0\n",
     false,
     "csv",
     {"7", "9"},
     {"7", "9"},
     {0, 4, 4, 0}},
    {"labelled_rows_without_header_whose_first_is_a_label_over_numbers",
     "a,0,4,1\nb,4,0,2\nc,1,2,0\n",
     false,
     "csv",
     {"a", "b", "c"},
     {},
     {0, 4, 1, 4, 0, 2, 1, 2, 0}},
};

// GoogleTest finds this function through the namespace of Shape, so it must stay beside the type;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class Shapes : public testing::TestWithParam<Shape> {};

TEST_P(Shapes, FormatLabelsAndValues) {
  const Shape& s = GetParam();
  ReadOptions o;
  o.raw = s.raw;
  // The option hangs on the name of the case: renaming that entry of SHAPES would switch it off.
  // The semicolon case leaves it off, so there the reader has to recognise decimal commas by
  // itself.
  o.decimal_comma = std::string(s.name) == "raw_tsv_decimal_commas_forced";
  Table t;
  try {
    t = pcoa::batch::read_table("in", s.text, o);
  } catch (const Failure& f) {
    // Reports the reader's own message; an escaping exception would hide it, since Failure is
    // caught here by its type.
    FAIL() << f.message;
  }
  EXPECT_EQ(t.format, s.format);
  EXPECT_EQ(t.row_labels, s.rows);
  EXPECT_EQ(t.column_labels, s.columns);
  // Exact equality is meant: each number must be the same double that the compiler makes of the
  // literal.
  EXPECT_EQ(t.values, s.values);
  // Shape states no dimensions, so their product is held against the number of values. The factors
  // are widened first to keep the multiplication out of int.
  EXPECT_EQ(static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns),
            s.values.size());
}

// The last argument names each instance after its Shape instead of its index, so adding an entry
// in the middle of the list does not rename the others.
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
  // This value lies just below the smallest normal double, so it must come back as a subnormal,
  // neither flushed to zero nor refused.
  EXPECT_TRUE(pcoa::batch::parse_number("2.2250738585072011e-308", false, v));
  EXPECT_EQ(v, 2.2250738585072011e-308);
  EXPECT_TRUE(pcoa::batch::parse_number("0,5", true, v));
  EXPECT_EQ(v, 0.5);
  // Each text has to be refused whole: "1e" and "1,5" begin with a valid number, and a parser that
  // stopped at the first odd character would accept them.
  for (const char* bad : {"", "1.2.3", "0x10", "1e", "--1", "+-1", "1,5", "1 2", "abc"}) {
    EXPECT_FALSE(pcoa::batch::parse_number(bad, false, v)) << bad;
  }
  // With a decimal comma in force, a point is not accepted as a thousands separator.
  EXPECT_FALSE(pcoa::batch::parse_number("1.234,5", true, v));
}

// What a file holds is checked before room is made for what it declares.
TEST(Bounds, NoRoomForMoreThanTheTextHolds) {
  // PHYLIP: 6,000 objects declared, each row a label alone: refused at the
  // second row without the 430 MB of its n x n values ever touched.
  std::string phylip = "6000\n";
  for (int i = 0; i < 6000; ++i) phylip += "o" + std::to_string(i) + "\n";
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  try {
    pcoa::batch::read_table("in", phylip, {});
    // Reached only if the read succeeds; without it a reader that refused nothing would pass.
    ADD_FAILURE() << "read";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message,
              "in:3:1: rows of unequal length: this row holds 0 values where a lower-triangular "
              "PHYLIP matrix of 6000 has 1 in this row");
  }
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is a peak in KB on Linux and never falls, so the difference is growth beyond what
  // the process had reached before. The limit is 64 MiB, against 6000 * 6000 values at 12 bytes
  // each, a double and an int for its column, or 432 MB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KB more at the peak";
  // A header of 32,768 labels over one row: room for one row, not 2^30.
  std::string header;
  for (int j = 0; j < 32768; ++j) header += ",s" + std::to_string(j);
  header += "\ns0";
  for (int j = 0; j < 32768; ++j) header += ",0";
  const Table t = pcoa::batch::read_table("in", header + "\n", {});
  EXPECT_EQ(t.rows, 1);
  // By now header also holds the row, some 284,000 characters in all. The room reserved must stay
  // within the number of characters, while 32,768 rows of 32,768 values would need 2^30 places.
  EXPECT_LE(t.values.capacity(), header.size());
}

TEST(Bounds, NoTextIsRefusedAtItsFirstNulNamingItsPlace) {
  EXPECT_NO_THROW(pcoa::batch::check_text("in", "", "0 1\n1 0\n"));
  // The length is given because a string built from the literal alone would stop at the NUL and be
  // empty.
  const std::string nul("\0", 1);
  struct Case {
    std::string before, piece, message;
  };
  const std::vector<Case> cases = {
      {"", nul, "in:1:1"},
      {",a,b\nx", "y" + nul + "z,0", "in:2:3"},
      {",a,b\nxy", nul, "in:2:3"},
      {",a,b\n", "x\ny" + nul, "in:3:2"},
  };
  for (const Case& c : cases) {
    try {
      pcoa::batch::check_text("in", c.before, c.piece);
      ADD_FAILURE() << "taken";
    } catch (const Failure& f) {
      EXPECT_EQ(f.message, c.message +
                               ": a NUL byte, which no text holds: this is not a text file (or "
                               "it is UTF-16 text); give a table saved as text");
    }
  }
}

// The file's columns as the objects: values, labels and places turned.
TEST(SamplesInColumns, TheTableTurnedWithItsPlaces) {
  ReadOptions o;
  o.raw = true;
  o.samples_in_columns = true;
  const Table t = pcoa::batch::read_table("in", "otu,s1,s2,s3\nA,1,2,3\nB,4,5,6\n", o);
  EXPECT_EQ(t.row_labels, (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(t.column_labels, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t.values, (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(t.line_of(2, 1), 3);
  EXPECT_EQ(t.col_of(2, 1), 7);
  EXPECT_EQ(t.line_of(0, 0), 2);
}

// A matrix of 40 objects whose rows end in LF, CR LF or CR alone, with lines
// of blanks between some; (i, j) holds 1000 i + j (from 1), row i is labelled
// "s<i>" and lies on the line given by its place.
struct Written {
  std::string text;
  std::vector<int> line;
  std::vector<int> column;  // of every value
};

Written labelled_rows(char delimiter) {
  constexpr int N = 40;
  Written w;
  const std::string sep(1, delimiter);
  // The header starts with the delimiter, which leaves its corner empty above the row labels.
  for (int j = 1; j <= N; ++j) w.text += sep + "s" + std::to_string(j);
  w.text += "\n";
  int line = 2;
  for (int i = 1; i <= N; ++i) {
    std::string row = "s" + std::to_string(i);
    for (int j = 1; j <= N; ++j) {
      row += sep;
      // Taken after the separator and before the digits, so it is the place of the first digit,
      // counted from 1. After "s1," the row has 3 characters and the value starts at column 4.
      w.column.push_back(static_cast<int>(row.size()) + 1);
      row += std::to_string(1000 * i + j);
    }
    w.line.push_back(line);
    // Multiples of 3 end in CR LF, the remaining multiples of 5 in CR alone, the others in LF; row
    // 15 therefore gets CR LF.
    w.text += row + (i % 3 == 0 ? "\r\n" : i % 5 == 0 ? "\r" : "\n");
    ++line;
    if (i % 7 == 0) {
      w.text += "  \n\n";
      line += 2;
    }
  }
  return w;
}

// The same text read on one thread and shared among several, cut into
// pieces of a line or two.
struct Shared {
  Table one;
  Table many;
  // Empty when the read succeeded; otherwise the message, with the matching table left as
  // constructed.
  std::string one_error;
  std::string many_error;
};

Shared read_both(const std::string& text, ReadOptions o, int threads) {
  Shared s;
  // The first read uses the options as the caller gave them, so the caller must leave team unset
  // for it to be the one-thread reference.
  try {
    s.one = pcoa::batch::read_table("in", text, o);
  } catch (const Failure& f) {
    s.one_error = f.message;
  }
  pcoa::Team team(threads);
  o.team = &team;
  // Lets even a text of a few bytes be shared; the short cases would otherwise not exercise the
  // shared reading.
  o.parallel_from = 0;
  try {
    s.many = pcoa::batch::read_table("in", text, o);
  } catch (const Failure& f) {
    s.many_error = f.message;
  }
  return s;
}

// Goes through the fields one by one so that a failure names the one that differs; a field added
// to Table has to be added here to be compared.
void expect_same(const Table& a, const Table& b) {
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.columns, b.columns);
  EXPECT_EQ(a.row_labels, b.row_labels);
  EXPECT_EQ(a.column_labels, b.column_labels);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.line, b.line);
  EXPECT_EQ(a.column, b.column);
  EXPECT_EQ(a.header_line, b.header_line);
}

TEST(SharedReading, EveryRowInItsPlaceWithItsLineAndColumns) {
  for (char delimiter : {',', '\t', ' '}) {
    const Written w = labelled_rows(delimiter);
    for (int threads : {2, 3, 7}) {
      ReadOptions o;
      pcoa::Team team(threads);
      o.team = &team;
      o.parallel_from = 0;
      const Table t = pcoa::batch::read_table("in", w.text, o);
      // The sizes are asserted, not merely expected, because the loops below index by them.
      ASSERT_EQ(t.rows, 40);
      ASSERT_EQ(t.columns, 40);
      for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(t.row_labels[static_cast<std::size_t>(i)], "s" + std::to_string(i + 1));
        // Every value tells its own place, so a row or value put elsewhere is seen: t(2, 4) must
        // be 3005.
        for (int j = 0; j < 40; ++j) EXPECT_EQ(t(i, j), 1000.0 * (i + 1) + (j + 1));
      }
      // A thread that counted lines from the start of its own piece, not of the file, would fail
      // here.
      EXPECT_EQ(t.line, w.line) << delimiter << threads;
      EXPECT_EQ(t.column, w.column) << delimiter << threads;
    }
  }
}

// A header of 1,000 labels over rows of one value: the rows counted could
// not hold 1,000 values each, so no room is made for them (it would take
// 1.2 GB), and the message is that of one thread.
TEST(SharedReading, NoRoomForRowsTheTextCannotHold) {
  std::string text;
  for (int j = 1; j <= 1000; ++j) text += ",s" + std::to_string(j);
  text += "\n";
  for (int i = 1; i <= 2; ++i) {
    text += "s" + std::to_string(i);
    for (int j = 1; j <= 1000; ++j) text += ",1";
    text += "\n";
  }
  for (int i = 0; i < 100000; ++i) text += "1\n";
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const Shared s = read_both(text, ReadOptions{}, 3);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // The limit is 256 MiB, against 100,002 rows of 1,000 values at 12 bytes each.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KB more at the peak";
  EXPECT_EQ(s.many_error, s.one_error);
  EXPECT_EQ(s.one_error,
            "in:4:1: rows of unequal length: this row holds 0 values where the header names "
            "1000; every row needs one value per column");
}

// What one thread reads or says, several read or say the same, the first
// fault in the file being the one told.
TEST(SharedReading, SameTableOrSameMessageAsOneThread) {
  const std::string rows = labelled_rows(',').text;
  const auto replaced = [](std::string t, const std::string& from, const std::string& to) {
    // Replaces the first occurrence only, and from must be present: if find returns npos, replace
    // throws std::out_of_range.
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const auto with = [&](const std::string& from, const std::string& to) {
    return replaced(rows, from, to);
  };
  struct Case {
    const char* name;
    std::string text;
    bool raw;
    // Whether the read on one thread is refused. It guards against a case where both reads agree
    // but on the wrong outcome.
    bool fails;
  };
  // Changes near row 38 fall to a late piece. In word_early_and_late the fault in row 30 must be
  // told, even if another thread meets row 38 first. The quoted line ends put places inside a
  // label where a cut between lines could fall. The bare cases turn on the total:
  // bare_over_uneven_lines opens like a 3 by 3 matrix but holds 25 numbers, so it is 5 by 5, while
  // the two that fail hold 12 and 14, which are no squares.
  const std::vector<Case> cases = {
      {"labelled", rows, false, false},
      {"word_late", with(",39017", ",x"), false, true},
      {"word_early_and_late", replaced(with(",38002", ",z"), ",30017", ",y"), false, true},
      {"row_short_late", with(",38040", ""), false, true},
      {"row_long_late", with(",38040", ",38040,1"), false, true},
      {"quoted_label_late", with("\ns33,", "\n\"s33\","), false, false},
      {"quote_holding_a_line_end", with("\ns33,", "\n\"s\n33\","), false, false},
      {"quote_holding_line_ends", with("\ns33,", "\n\"s" + std::string(2000, '\n') + "33\","),
       false, false},
      {"missing_late", with(",36005", ",NA"), false, true},
      {"bare_over_uneven_lines", "0 1 2\n1 0 3\n2 3 0\n0 1 2 1\n0 3 2 3\n0 3 2 3 0\n1 2 3\n", false,
       false},
      {"bare_uneven_then_uneven", "0 1 2\n1 0 3\n2 3\n0 3 2 1\n", false, true},
      {"bare_uneven_then_regular", "0 1 2\n1 0 3\n2 3\n0 3 2\n3 0 1\n", false, true},
      {"bare_uneven_then_square", "0 1 2 3 4\n1 0 5 6\n7 2 5 0 8 9\n3 6 8 0 10\n4 7 9 10 0\n",
       false, false},
      {"bare_rows_regular", "0 1 2\n1 0 3\n2 3 0\n", false, false},
      {"raw_unequal_late", "1 2\n3 4\n5 6\n7 8\n9 10 11\n12 13\n", true, true},
      {"raw_regular", "1 2\r4 5\r\n7 8\n\n  \n9 10\n11 12", true, false},
  };
  for (const Case& c : cases) {
    ReadOptions o;
    o.raw = c.raw;
    // Some cases have fewer lines than the larger teams have threads; bare_rows_regular has 3
    // lines for 7 threads.
    for (int threads : {2, 3, 7}) {
      const Shared s = read_both(c.text, o, threads);
      EXPECT_EQ(s.one_error.empty(), !c.fails) << c.name << ": " << s.one_error;
      EXPECT_EQ(s.many_error, s.one_error) << c.name << " on " << threads;
      // For a refused text both tables are still as constructed and compare equal, so there the
      // message comparison above does the work.
      expect_same(s.one, s.many);
    }
  }
}

}  // namespace
