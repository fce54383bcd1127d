/*
 * Compares, character for character, what the output statements write to the console unit. Each
 * check passes a callable to console_output and compares the text it returns, line ends included.
 * The tests go from list items, which are joined and wrapped by length, to layouts that consume
 * values field by field, and then to matrix rows. Rows have their own statement, so it is checked
 * both against literal text and against fixed_write with the equivalent layout.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console_capture.hpp"
#include "textio/writer.hpp"

namespace {

using pcoa::UNIT_CONSOLE_OUT;
using pcoa::testing_support::console_output;

// 7 + 72 = 79 characters: a name is written at its full padded length, so the blanks belong to the
// expected text.
const std::string kName = std::string("out.txt") + std::string(72, ' ');

// A whole number as a field of width 10 with 5 decimals.
std::string field(int v) {
  // Holds for -999 to 9999 only: 10000.00000 has 11 characters, and the unsigned 10 - t.size()
  // below would wrap to a huge count.
  std::string t = std::to_string(v) + ".00000";
  return std::string(10 - t.size(), ' ') + t;
}

TEST(ListWrite, JoinsItemsAndWrapsBeforeColumn80) {
  pcoa::FileName name = pcoa::make_name("out.txt");
  struct Case {
    const char* what;
    std::string expected;
    std::string actual;
  } cases[] = {
      {"empty statement", "\n", console_output([] { pcoa::empty_line(UNIT_CONSOLE_OUT); })},
      {"texts joined", " ab cd\n", console_output([] {
         // Neighbouring texts get no separator, so the blank between the words is the first text's
         // own; an integer behind a text does get one.
         pcoa::list_write(UNIT_CONSOLE_OUT, {"ab ", "cd"});
       })},
      {"integer behind a text", " The number of positive eigenvalues is: 3\n", console_output([] {
         pcoa::list_write(UNIT_CONSOLE_OUT, {"The number of positive eigenvalues is:", 3});
       })},
      {"negative integer", " x -5\n", console_output([] {
         pcoa::list_write(UNIT_CONSOLE_OUT, {"x", -5});
       })},
      {"32-character text and a name", " Results will be written to file \n " + kName + "\n",
       console_output([&] {
         // The line already holds 1 + 32 characters, and 79 more do not fit, so the name moves
         // whole to a new line with its own leading blank.
         pcoa::list_write(UNIT_CONSOLE_OUT, {"Results will be written to file ", name});
       })},
      {"text, name and quote", " have been written to output file: \"\n " + kName + "\n \"\n",
       console_output([&] {
         // The blank and the name fill 80 characters, which leaves no room for even the
         // one-character quote.
         pcoa::list_write(UNIT_CONSOLE_OUT, {"have been written to output file: \"", name, "\""});
       })},
      {"integer that would reach column 80", " " + std::string(78, 'a') + "\n 12345\n",
       console_output([] {
         // 79 characters are taken, and the number needs a blank and 5 digits; the break replaces
         // that separator with the new line's leading blank.
         pcoa::list_write(UNIT_CONSOLE_OUT, {std::string(78, 'a'), 12345});
       })},
      {"integer that just fits", " " + std::string(73, 'a') + " 12345\n", console_output([] {
         // 1 + 73 + 1 + 5 = 80 characters, the longest line here that is not broken.
         pcoa::list_write(UNIT_CONSOLE_OUT, {std::string(73, 'a'), 12345});
       })},
      {"long text at a line start is whole", " " + std::string(100, 'b') + "\n",
       console_output([] { pcoa::list_write(UNIT_CONSOLE_OUT, {std::string(100, 'b')}); })},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(FixedWrite, LayoutsOfTheProgram) {
  using namespace pcoa;
  EXPECT_EQ(console_output([] {
              const LayoutItem layout[] = {layout_text(" Maximum size of matrix:"),
                                           layout_integer(5),
                                           layout_text(" objects and descriptors")};
              const FieldValue v[] = {400};
              fixed_write(UNIT_CONSOLE_OUT, layout, v);
            }),
            " Maximum size of matrix:  400 objects and descriptors\n");
  EXPECT_EQ(console_output([] {
              // The flag true puts the empty line in front. The number takes 13 of its 15 columns,
              // hence two blanks before the minus sign.
              value_line(UNIT_CONSOLE_OUT, true, " The largest negative eigenvalue is",
                         -0.0123456789, 15, 10);
            }),
            "\n The largest negative eigenvalue is  -0.0123456789\n");
  EXPECT_EQ(console_output([] {
              value_line(UNIT_CONSOLE_OUT, false, " Real time spent:", 3.0, 10, 2, " seconds");
            }),
            " Real time spent:      3.00 seconds\n");
  EXPECT_EQ(console_output([] {
              value_line(UNIT_CONSOLE_OUT, false, " Trace of Gower-centred matrix =         ", 4.5,
                         10, 5);
            }),
            " Trace of Gower-centred matrix =            4.50000\n");
  // Blank items pending at a line end are dropped; texts after the last
  // field used are still written.
  EXPECT_EQ(console_output([] {
              const LayoutItem layout[] = {layout_blank(), layout_fixed(10, 5, 8)};
              fixed_write(UNIT_CONSOLE_OUT, layout, {});
            }),
            "\n");
  EXPECT_EQ(console_output([] {
              // The value 1.0 fills the first field and "b" follows; the second field finds no
              // value and ends the statement, so the pending blank and "c" are not written.
              const LayoutItem layout[] = {layout_text("a"), layout_fixed(6, 2), layout_text("b"),
                                           layout_blank(),   layout_fixed(6, 2), layout_text("c")};
              const FieldValue v[] = {1.0};
              fixed_write(UNIT_CONSOLE_OUT, layout, v);
            }),
            "a  1.00b\n");
  // Values left at the end of the layout start it again on a new line.
  EXPECT_EQ(console_output([] {
              const LayoutItem layout[] = {layout_text("<"), layout_integer(3), layout_text(">")};
              const FieldValue v[] = {1, 2, 3};
              fixed_write(UNIT_CONSOLE_OUT, layout, v);
            }),
            "<  1>\n<  2>\n<  3>\n");
}

TEST(RowStatement, EightValuesToALine) {
  std::vector<double> v(17);
  // Each value is its own position counted from 1, so a lost or misplaced field shows in the text.
  for (int i = 0; i < 17; ++i) v[i] = i + 1;
  std::string line1 = " ";
  std::string line2 = " ";
  for (int i = 1; i <= 8; ++i) line1 += field(i);
  for (int i = 9; i <= 16; ++i) line2 += field(i);
  EXPECT_EQ(console_output([&] { pcoa::row_statement(UNIT_CONSOLE_OUT, v.data(), 17); }),
            line1 + "\n" + line2 + "\n   17.00000\n");
  // A count that fills the line exactly must not leave an empty line behind it.
  EXPECT_EQ(console_output([&] { pcoa::row_statement(UNIT_CONSOLE_OUT, v.data(), 8); }),
            line1 + "\n");
  // With no values the line is still ended, but without the leading blank.
  EXPECT_EQ(console_output([&] { pcoa::row_statement(UNIT_CONSOLE_OUT, v.data(), 0); }), "\n");
  const double two[] = {1.0, -0.25};
  EXPECT_EQ(console_output([&] { pcoa::row_statement(UNIT_CONSOLE_OUT, two, 2); }),
            "    1.00000  -0.25000\n");
}

// The row statement is a faster form of the row layout; both must write the
// same text for any values and any count.
TEST(RowStatement, SameTextAsTheRowLayout) {
  using namespace pcoa;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1500.0, 15000.0);
  const LayoutItem layout[] = {layout_blank(), layout_fixed(10, 5, 8)};
  // Counts below, at and just above multiples of 8 cover full, partial and single-value last
  // lines.
  for (int k : {1, 7, 8, 9, 16, 23, 64}) {
    std::vector<double> v(static_cast<std::size_t>(k));
    // Undivided values below about -1000 or from about 10000 overflow the 10 columns and become
    // stars, so both forms must agree on those too; only the count 9 is divided, giving -1.5 to
    // 15.
    for (double& x : v) x = u(rng) / (k % 3 == 0 ? 1000.0 : 1.0);
    std::vector<FieldValue> values(v.begin(), v.end());
    EXPECT_EQ(console_output([&] { row_statement(UNIT_CONSOLE_OUT, v.data(), k); }),
              console_output([&] { fixed_write(UNIT_CONSOLE_OUT, layout, values); }))
        << k << " values";
  }
}

TEST(TitledMatrix, EmptyLineTitleAndOneStatementPerRow) {
  // The leading dimension 4 is larger than the 2 rows written, so a walk that took the row count
  // as its stride would pick up wrong elements.
  double storage[4 * 9] = {};
  pcoa::MatrixView a{storage, 4};
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 9; ++j) a(i, j) = i * 10 + j;
  }
  std::string row1 = " ";
  // Element (1, 3) is 13, so a field names its row and column; the ninth column wraps to a line of
  // its own, 19 and 29, before the next row starts.
  for (int j = 1; j <= 8; ++j) row1 += field(10 + j);
  std::string row2 = " ";
  for (int j = 1; j <= 8; ++j) row2 += field(20 + j);
  EXPECT_EQ(console_output([&] { pcoa::titled_matrix(UNIT_CONSOLE_OUT, "Raw data:", a, 2, 9); }),
            "\n Raw data:\n" + row1 + "\n   19.00000\n" + row2 + "\n   29.00000\n");
}

}  // namespace
