// Every check of the input and the options: the message (file, line,
// column, what is wrong and what to do), status 3, and nothing written.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace batch_test;

// Runs pcoa-batch on inputs it must refuse and compares the whole error stream, byte for byte.
// Each entry of CHECKS becomes one parameterized test: its input is spilled into a fresh folder,
// its options are added to a fixed command, and the status, both streams and the folder's contents
// are checked. A separate test builds larger matrices in a loop, to fix which of two asymmetric
// pairs is told. A change to the wording or the position of a message therefore has to be made
// here too.
struct Check {
  // Ends the name of the generated test, so it must be unique in the table and hold only letters,
  // digits and underscores, as gtest asks.
  const char* name;
  // A plain C string, which ends at its first NUL: an entry cannot put a NUL byte into the file.
  const char* input;  // the contents of in.txt
  // Options added after the fixed arguments; {} runs the command with its defaults.
  std::vector<std::string> args;
  // Compared in full, the closing line end included.
  const char* message;  // the whole error stream
};

const std::vector<Check> CHECKS = {
    {"bare_not_square",
     "0 1 2\n1 0 3\n",
     {},
     "pcoa-batch: in.txt:1:1: the matrix is not square: 2 rows of 3 values; is this a raw "
     "table? use --raw\n"},
    {"labelled_not_square",
     ",a,b,c\na,0,1,2\nb,1,0,3\n",
     {},
     "pcoa-batch: in.txt:2:1: the matrix is not square: 2 rows of 3 values; is this a raw "
     "table? use --raw\n"},
    {"declared_one_object_too_few",
     ",a,b,c\na,0,1,2\nb,1,0,3\nc,2,3,0,4\n",
     {},
     "pcoa-batch: in.txt:4:1: rows of unequal length: this row holds 4 values where the header "
     "names 3; every row needs one value per column\n"},
    {"rows_of_unequal_length",
     ",a,b,c\na,0,1,2\nb,1,0\nc,2,3,0\n",
     {},
     "pcoa-batch: in.txt:3:1: rows of unequal length: this row holds 2 values where the header "
     "names 3; every row needs one value per column\n"},
    {"bare_rows_of_unequal_length",
     "0 1 2\n1 0\n2 3 0\n",
     {},
     "pcoa-batch: in.txt:2:1: rows of unequal length: this row holds 2 values where the first "
     "holds 3, and the 8 values do not make a square matrix; give every row in full\n"},
    {"word_in_a_cell",
     ",a,b\na,0,x\nb,1,0\n",
     {},
     "pcoa-batch: in.txt:2:5: \"x\" is not a number; give a number\n"},
    {"missing_value_na",
     ",a,b\na,0,NA\nb,1,0\n",
     {},
     "pcoa-batch: in.txt:2:5: \"NA\" is a missing value; the analysis needs every value, fill it "
     "in\n"},
    {"missing_value_empty",
     ",a,b\na,0,\nb,1,0\n",
     {},
     "pcoa-batch: in.txt:2:5: an empty cell is a missing value; the analysis needs every value, "
     "fill it in\n"},
    {"infinite_value",
     "\ta\tb\na\t0\tInf\nb\tInf\t0\n",
     {},
     "pcoa-batch: in.txt:2:5: \"Inf\" is infinite or not a number; give a finite value\n"},
    {"nan_value",
     "0 NaN\nNaN 0\n",
     {},
     "pcoa-batch: in.txt:1:3: \"NaN\" is infinite or not a number; give a finite value\n"},
    {"value_beyond_doubles",
     "0 1e400\n1e400 0\n",
     {},
     "pcoa-batch: in.txt:1:3: \"1e400\" is infinite or not a number; give a finite value\n"},
    {"decimal_commas_in_tsv",
     "\ta\tb\na\t0\t0,53\nb\t0,53\t0\n",
     {},
     "pcoa-batch: in.txt:2:5: \"0,53\" is not a number; for decimal commas use --decimal-comma\n"},
    {"decimal_commas_among_blanks",
     "0 0,53\n0,53 0\n",
     {},
     "pcoa-batch: in.txt:1:3: \"0,53\" is not a number; for decimal commas use --decimal-comma\n"},
    {"negative_distance",
     "0 -1\n-1 0\n",
     {},
     "pcoa-batch: in.txt:1:3: negative distance -1; distances are 0 or more (is this a table of "
     "raw values? use --raw)\n"},
    {"non_zero_diagonal",
     "0 1\n1 0.5\n",
     {},
     "pcoa-batch: in.txt:2:3: the diagonal holds 0.5; a distance matrix has 0 on its diagonal\n"},
    {"similarity_given_as_distance",
     "1 0.3\n0.3 1\n",
     {},
     "pcoa-batch: in.txt:1:1: the diagonal holds 1; is it a similarity matrix? use "
     "--similarity\n"},
    {"asymmetric",
     ",a,b,c\na,0,1,2\nb,1,0,3\nc,2,3.5,0\n",
     {},
     "pcoa-batch: in.txt:4:5: the matrix is not symmetric: (3, 2) is 3.5 but (2, 3) at line 3, "
     "column 7 is 3; give a symmetric matrix, or use --lower to take the lower triangle\n"},
    {"lower_triangle_with_zeros_above",
     "0 0 0\n1 0 0\n2 3 0\n",
     {},
     "pcoa-batch: in.txt:2:1: the matrix is not symmetric: (2, 1) is 1 but (1, 2) at line 1, "
     "column 3 is 0; for a lower triangle use --lower\n"},
    {"duplicate_labels",
     ",a,b,a\na,0,1,2\nb,1,0,3\na,2,3,0\n",
     {},
     "pcoa-batch: in.txt:4:1: duplicate label \"a\": objects 1 and 3 have the same name; give "
     "each object its own\n"},
    // Labels that some table of the results could not give back as they are.
    {"label_that_reads_as_missing",
     ",a,NA\na,0,1\nNA,1,0\n",
     {},
     "pcoa-batch: in.txt:3:1: the label of object 2 reads back as a missing value in R and "
     "pandas; give the object another name\n"},
    {"label_with_a_leading_blank",
     ",\" a\",b\n\" a\",0,1\nb,1,0\n",
     {},
     "pcoa-batch: in.txt:2:1: the label of object 1 begins with a blank, which scikit-bio's "
     "ordination.txt would drop; give the object another name\n"},
    {"label_not_utf8",
     ",\xE9t\xE9,b\n\xE9t\xE9,0,1\nb,1,0\n",
     {},
     "pcoa-batch: in.txt:2:1: the label of object 1 is not UTF-8 text; save the file as UTF-8; "
     "give the object another name\n"},
    {"label_with_a_tab",
     ",\"a\tb\",c\n\"a\tb\",0,1\nc,1,0\n",
     {},
     "pcoa-batch: in.txt:2:1: the label of object 1 holds a tab, a line end or a NUL, which no "
     "table can hold; give the object another name\n"},
    {"columns_and_rows_in_different_orders",
     ",a,b\nb,0,1\na,1,0\n",
     {},
     "pcoa-batch: in.txt:1:1: column 1 is labelled \"a\" but row 1 \"b\"; rows and columns must "
     "name the objects in one order\n"},
    {"similarities_in_percent",
     "100 40\n40 100\n",
     {"--similarity"},
     "pcoa-batch: in.txt:1:1: similarity 100 is outside [0, 1]; in percent? divide by 100\n"},
    {"distance_given_as_similarity",
     "0 0.3\n0.3 0\n",
     {"--similarity"},
     "pcoa-batch: in.txt:1:1: the diagonal holds 0 where a similarity matrix has 1; is it a "
     "distance matrix? drop --similarity\n"},
    {"negative_count_under_bray",
     "site,sp1,sp2\ns1,1,2\ns2,-3,4\n",
     {"--raw"},
     "pcoa-batch: in.txt:3:4: negative value -3: the Bray-Curtis coefficient needs counts or "
     "other values of 0 or more; use --coefficient euclidean, or correct the value\n"},
    {"zero_sum_row_under_chisq",
     "1 2 3\n0 0 0\n4 5 6\n",
     {"--raw", "--coefficient", "chisq"},
     "pcoa-batch: in.txt:2:1: this object's values sum to zero, so it has no profile for the "
     "chisq coefficient; remove the object or use another coefficient\n"},
    {"zero_sum_row_under_hellinger",
     "1 2 3\n4 5 6\n0 0 0\n",
     {"--raw", "--coefficient", "hellinger"},
     "pcoa-batch: in.txt:3:1: this object's values sum to zero, so it has no profile for the "
     "hellinger coefficient; remove the object or use another coefficient\n"},
    {"log_of_zero",
     "1 2 3\n4 0 6\n",
     {"--raw", "--transform", "ln"},
     "pcoa-batch: in.txt:2:3: a logarithm of zero or a negative value under --transform ln; use "
     "ln1 or log10-1 for data with zeros\n"},
    {"raw_rows_of_unequal_length",
     "1 2 3\n4 5\n",
     {"--raw"},
     "pcoa-batch: in.txt:2:1: rows of unequal length: this row holds 2 values where the first "
     "row holds 3; every row needs one value per column\n"},
    {"phylip_count_differs",
     "3\na 0 1\nb 1 0\n",
     {},
     "pcoa-batch: in.txt:1:1: the first line declares 3 objects but 2 rows follow; correct the "
     "count or the rows\n"},
    {"phylip_row_too_short",
     "3\na 0 1 2\nb 1 0\nc 2 3 0\n",
     {},
     "pcoa-batch: in.txt:3:1: rows of unequal length: this row holds 2 values where a square "
     "PHYLIP matrix of 3 has 3 in this row\n"},
    {"quote_never_closed",
     "\"\",\"a\",\"b\nx,0,1\n",
     {},
     "pcoa-batch: in.txt:1:8: a quoted cell is never closed; end it with a quote (\")\n"},
    {"empty_file", "", {}, "pcoa-batch: in.txt: the file holds no values; give a table\n"},
    {"comments_alone",
     "# a comment\n",
     {},
     "pcoa-batch: in.txt: the file holds no values; give a table\n"},
    {"repeat_count",
     "0 2*1 0\n",
     {},
     "pcoa-batch: in.txt:1:3: \"2*1\" is a repeat count, which pcoa-batch does not read; write 2 "
     "values of 1 out, one by one\n"},
    {"repeat_count_in_a_later_row",
     "0,1,1\n1,0,3*\n",
     {},
     "pcoa-batch: in.txt:2:5: \"3*\" is a repeat count, which pcoa-batch does not read; write "
     "the values out, one by one\n"},
    // Bare numbers with blanks and commas mixed: a word among them is no
    // separator (an "f" once ended a cell there and was never passed).
    {"word_among_mixed_separators",
     "0, 1 2\n1 0, 3\n2,3 f\n",
     {},
     "pcoa-batch: in.txt:3:5: \"f\" is not a number; give a number\n"},
    {"label_over_whole_numbers_in_a_raw_table",
     "a,1,2\nb,3,4\nc,5,6\n",
     {"--raw"},
     "pcoa-batch: in.txt:1:1: the first row, \"a\" and whole numbers, each once, may be a header "
     "of numeric names or an object: give --header yes for names (as pandas writes a named "
     "index over numbered columns) or --header no for an object\n"},
    {"header_alone",
     ",a,b\n",
     {},
     "pcoa-batch: in.txt:1:1: a header row and no rows under it; give the rows\n"},
    {"transform_without_raw",
     "0 1\n1 0\n",
     {"--transform", "sqrt"},
     "pcoa-batch: --transform and --coefficient apply to raw tables; add --raw\n"},
    {"decimal_comma_with_commas",
     "0,1\n1,0\n",
     {"--decimal-comma"},
     "pcoa-batch: in.txt: commas separate the cells, so they cannot be decimal commas; drop "
     "--decimal-comma or use another delimiter\n"},
    {"unknown_coefficient",
     "0 1\n1 0\n",
     {"--raw", "--coefficient", "jaccard"},
     "pcoa-batch: --coefficient: \"jaccard\" is not a coefficient; give bray, sqrt-bray, chisq, "
     "hellinger or euclidean; see pcoa-batch --help\n"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Check.
// Without it a failing test would show the struct as raw bytes instead of its name.
void PrintTo(const Check& c, std::ostream* os) { *os << c.name; }

// Holds no state: each test gets its entry from GetParam() and makes its own folder.
class Checks : public testing::TestWithParam<Check> {};

TEST_P(Checks, MessageStatusThreeAndNothingWritten) {
  const Check& c = GetParam();
  TempDir dir;
  spill(dir / "in.txt", c.input);
  std::vector<std::string> args = {BATCH, "in.txt", "-o", "out"};
  // The entry's options go last: for "zero_sum_row_under_chisq" the command ends in -o out --raw
  // --coefficient chisq.
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunOptions o;
  // Run from inside the folder, so that in.txt can be given as a bare name and the expected
  // messages need not hold the temporary folder's path.
  o.cwd = dir.path();
  Result r = run(args, o);
  // EXPECT and not ASSERT, here and below: when the status is wrong, the message and the folder
  // are still compared and help to tell why.
  EXPECT_EQ(r.status, 3);
  // Equality, not a search: a second message or a warning beside the right one fails the test as
  // well.
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(r.out, "");
  // The input must be the only name left, so a refused run may not have made the folder out, not
  // even an empty one.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
}

// Gives one test per entry, such as Input/Checks.MessageStatusThreeAndNothingWritten/empty_file,
// so a single check can be run with a filter. A new entry in CHECKS needs no change here.
INSTANTIATE_TEST_SUITE_P(Input, Checks, testing::ValuesIn(CHECKS),
                         [](const testing::TestParamInfo<Check>& i) {
                           return std::string(i.param.name);
                         });

// A matrix of 70 (distances 1, written "1 " so that value j of a row begins
// at column 2j + 1) with two pairs out of line: the first in the order of the
// rows, then the columns, is told, wherever the other lies.
TEST(Checks, FirstAsymmetricPairInTheOrderOfRowsThenColumns) {
  struct Case {
    // Both pairs lie above the diagonal (row less than column). Only that cell is raised, its
    // mirror below stays 1, and this is what makes the pair asymmetric.
    int i1, j1, i2, j2;  // the values (from 1) made 2: the first pair, the other
    const char* message;
  };
  // The order is that of the upper triangle's rows. In the first case (1, 67) comes before (2, 3),
  // although a walk down the rows of the lower triangle would meet (3, 2) before (67, 1). In the
  // second, (66, 70) comes before (67, 68), although row 68 of the lower triangle comes before row
  // 70. The message is placed at the lower cell and names the upper one second. With columns
  // counted from 1, value 67 begins at 2 * 67 - 1 = 133, value 66 at 131 and value 70 at 139.
  const std::vector<Case> cases = {
      {1, 67, 2, 3,
       "pcoa-batch: in.txt:67:1: the matrix is not symmetric: (67, 1) is 1 but (1, 67) at line 1, "
       "column 133 is 2; give a symmetric matrix, or use --lower to take the lower triangle\n"},
      {66, 70, 67, 68,
       "pcoa-batch: in.txt:70:131: the matrix is not symmetric: (70, 66) is 1 but (66, 70) at line "
       "66, column 139 is 2; give a symmetric matrix, or use --lower to take the lower "
       "triangle\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 1; i <= 70; ++i) {
      for (int j = 1; j <= 70; ++j) {
        // True for the two upper cells alone; raising their mirrors as well would make the matrix
        // symmetric, and the run would have nothing to refuse.
        const bool raised = (i == c.i1 && j == c.j1) || (i == c.i2 && j == c.j2);
        // The diagonal is tested first and stays 0, so that no complaint about the diagonal can
        // take the place of the one expected. Each value is one digit and one blank, which keeps
        // the columns regular; the blank that ends each row must not be read as a 71st value.
        text += i == j ? "0 " : raised ? "2 " : "1 ";
      }
      text += "\n";
    }
    // Made anew for each case, so neither the input nor anything written by the first run can
    // reach the second.
    TempDir dir;
    spill(dir / "in.txt", text);
    RunOptions o;
    o.cwd = dir.path();
    // Run without --lower, so that the upper triangle counts and is compared with the lower one.
    const Result r = run({BATCH, "in.txt", "-o", "out"}, o);
    EXPECT_EQ(r.status, 3);
    // The message holds both positions and both values, so telling the other pair, or the right
    // pair from its upper cell, fails here.
    EXPECT_EQ(r.err, c.message);
  }
}

}  // namespace
