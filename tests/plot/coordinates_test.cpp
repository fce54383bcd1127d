// Reading coordinates files: how the number of axes is found from the line
// lengths, and every way a file is refused.
#include "plot/coordinates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/failure.hpp"

namespace {

using pcoa::plot::Coordinates;
using pcoa::plot::Failure;
using pcoa::plot::parse_coordinates;
using pcoa::plot::UNKNOWN_AXES;

// One line of values as a row line: a blank, then fields of 10.
std::string row(const std::vector<std::string>& fields) {
  // Ten columns is also the most a field may have: 10 - f.size() is unsigned, so a longer string
  // would wrap round to a huge count and the std::string constructor would throw. "1.00000" gets
  // three blanks in front, "-999.99999" gets none.
  std::string line = " ";
  for (const std::string& f : fields) line += std::string(10 - f.size(), ' ') + f;
  return line + "\n";
}

// A line of n copies of one value.
std::string row_of(int n, const std::string& value) {
  // The parentheses pick the vector constructor that takes a count and a value. With n = 8 the
  // line is 1 + 8 * 10 = 81 characters before its line end, which the cases below call a full
  // line.
  return row(std::vector<std::string>(static_cast<std::size_t>(n), value));
}

// Joins copies of whole lines into a file text; zero times gives the empty string.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// One text that parse_coordinates must take: text and axes_count go in, and the fields after them
// are what must come out.
struct Accepted {
  const char* name;
  std::string text;
  // The count told to the parser; UNKNOWN_AXES leaves it to be found from the line lengths.
  int axes_count;
  int objects;
  int axes;
  // Expected true only where the lines fit two shapes and no count was told.
  bool ambiguous;
  // A few values to check: object, axis, value.
  std::vector<std::tuple<int, int, double>> values;
};

TEST(CoordinatesFile, FindsObjectsAndAxesFromTheLines) {
  const std::string three = row({"1.00000", "-0.50000", "0.20000"}) +
                            row({"-0.50000", "1.00000", "-0.10000"}) +
                            row({"-0.50000", "-0.50000", "-0.10000"});
  std::string nine;  // two objects of 9 axes: 8 values, then 1
  nine +=
      row({"1.00000", "2.00000", "3.00000", "4.00000", "5.00000", "6.00000", "7.00000", "8.00000"});
  nine += row({"9.00000"});
  // The second object is the first with its signs turned, so a value taken from the wrong object
  // shows at once: (2, 9) must be -9, not 9.
  nine += row({"-1.00000", "-2.00000", "-3.00000", "-4.00000", "-5.00000", "-6.00000", "-7.00000",
               "-8.00000"});
  nine += row({"-9.00000"});
  std::string crlf_no_final_end = three;
  // After the replacement the line feed stands at p + 1, so p += 2 starts the next search behind
  // it. A smaller step would find the same line feed again and the loop would never end.
  for (std::size_t p = 0; (p = crlf_no_final_end.find('\n', p)) != std::string::npos; p += 2) {
    crlf_no_final_end.replace(p, 1, "\r\n");
  }
  // Cuts the last two characters, the final "\r\n", so that the last line ends with the text
  // itself.
  crlf_no_final_end.resize(crlf_no_final_end.size() - 2);

  // Telling 16 axes settles the case of 32 full lines: an object then takes 16 / 8 = 2 lines,
  // which gives 32 / 2 = 16 objects and no ambiguity. Lines without values still count as objects,
  // so "\n\n\n" is three objects of 0 axes.
  const std::vector<Accepted> cases = {
      {"three axes", three, UNKNOWN_AXES, 3, 3, false, {{1, 1, 1.0}, {1, 2, -0.5}, {3, 3, -0.1}}},
      {"three axes, told", three, 3, 3, 3, false, {{2, 2, 1.0}}},
      {"carriage returns, no final line end",
       crlf_no_final_end,
       UNKNOWN_AXES,
       3,
       3,
       false,
       {{3, 3, -0.1}}},
      {"nine axes on two lines each",
       nine,
       UNKNOWN_AXES,
       2,
       9,
       false,
       {{1, 8, 8.0}, {1, 9, 9.0}, {2, 1, -1.0}, {2, 9, -9.0}}},
      {"full lines: one object of eight axes per line",
       repeat(row_of(8, "0.50000"), 4),
       UNKNOWN_AXES,
       4,
       8,
       false,
       {{4, 8, 0.5}}},
      // 32 full lines could also be 16 objects of 16 axes.
      {"full lines that fit two readings",
       repeat(row_of(8, "0.25000"), 32),
       UNKNOWN_AXES,
       32,
       8,
       true,
       {{32, 8, 0.25}}},
      {"full lines, sixteen axes told",
       repeat(row_of(8, "0.25000"), 32),
       16,
       16,
       16,
       false,
       {{16, 16, 0.25}}},
      {"empty lines: objects without axes", "\n\n\n", UNKNOWN_AXES, 3, 0, false, {}},
      {"lines of one blank: objects without axes", " \n \n", UNKNOWN_AXES, 2, 0, false, {}},
      {"one object of one axis",
       row({"-999.99999"}),
       UNKNOWN_AXES,
       1,
       1,
       false,
       {{1, 1, -999.99999}}},
      {"widest values",
       row({"9999.99999", "-999.99999"}),
       UNKNOWN_AXES,
       1,
       2,
       false,
       {{1, 1, 9999.99999}, {1, 2, -999.99999}}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    Coordinates got;
    try {
      got = parse_coordinates("c.txt", c.text, c.axes_count);
    } catch (const Failure& f) {
      // A refusal is recorded and the loop goes on, so one bad case does not hide the ones after
      // it. The comparisons are skipped because got was never filled.
      ADD_FAILURE() << "refused: " << f.message;
      continue;
    }
    EXPECT_EQ(got.objects, c.objects);
    EXPECT_EQ(got.axes, c.axes);
    EXPECT_EQ(got.ambiguous, c.ambiguous);
    // The table must be complete and no larger: 32 objects of 8 axes hold 256 values, objects
    // without axes hold none.
    EXPECT_EQ(got.values.size(), static_cast<std::size_t>(c.objects * c.axes));
    // Objects and axes count from 1, as in the case table: {1, 2, -0.5} is the second value of the
    // first line.
    for (const auto& [i, j, v] : c.values) EXPECT_DOUBLE_EQ(got(i, j), v) << i << "," << j;
  }
}

// One text that parse_coordinates must refuse, with the axes count told to it.
struct Refused {
  const char* name;
  std::string text;
  int axes_count;
  std::string message;  // the start of the message, with the line it names
};

TEST(CoordinatesFile, RefusesWhatIsNotAFileOfEqualRows) {
  // A sound line of three values, set around the faulty ones so that the line number in the
  // message is tested too.
  const std::string a = row({"1.00000", "2.00000", "3.00000"});
  // Nine axes take two lines per object, so three lines leave half an object over; sixteen axes
  // told with three full lines fail in the same way. 2147483647 is the largest 32-bit int, where
  // rounding up to whole lines with (axes + 7) / 8 in int would overflow.
  const std::vector<Refused> cases = {
      {"empty file", "", UNKNOWN_AXES, "c.txt: the file is empty"},
      {"a row shorter than the first", a + row({"1.00000", "2.00000"}) + a, UNKNOWN_AXES,
       "c.txt:2: rows of unequal length"},
      {"a row longer than the first", a + a + row({"1.00000", "2.00000", "3.00000", "4.00000"}),
       UNKNOWN_AXES, "c.txt:3: rows of unequal length"},
      {"nine axes, then ten",
       row_of(8, "1.00000") + row({"1.00000"}) + row_of(8, "1.00000") + row({"1.00000", "2.00000"}),
       UNKNOWN_AXES, "c.txt:4: rows of unequal length"},
      {"nine axes, cut short", row_of(8, "1.00000") + row({"1.00000"}) + row_of(8, "1.00000"),
       UNKNOWN_AXES, "c.txt: 3 lines do not make whole objects of 9 axes"},
      {"an empty line among values", a + "\n" + a, UNKNOWN_AXES, "c.txt:2: rows of unequal length"},
      {"values after empty lines", "\n" + a, UNKNOWN_AXES, "c.txt:2: rows of unequal length"},
      {"asterisks", a + a + row({"**********", "2.00000", "3.00000"}), UNKNOWN_AXES,
       "c.txt:3: field 1: asterisks"},
      {"a line cut inside a field", a + " 1.0\n", UNKNOWN_AXES, "c.txt:2: 4 characters"},
      {"no blank first", "x   1.00000\n", UNKNOWN_AXES, "c.txt:1: a line of values must begin"},
      {"not a number", row({"1.0000x"}), UNKNOWN_AXES, "c.txt:1: field 1: \"   1.0000x\" is not"},
      {"a number with a blank inside", row({"1.0 00"}), UNKNOWN_AXES, "c.txt:1: field 1:"},
      {"an exponent", row({"1.5e2"}), UNKNOWN_AXES, "c.txt:1: field 1:"},
      {"a blank field", " " + std::string(10, ' ') + "\n", UNKNOWN_AXES,
       "c.txt:1: field 1: the field is blank"},
      {"nine fields on a line", row_of(9, "1.00000"), UNKNOWN_AXES, "c.txt:1: 9 fields"},
      {"fewer axes told than the file has", a + a, 2, "c.txt:1: rows of unequal length"},
      {"sixteen axes told, three full lines", repeat(row_of(8, "1.00000"), 3), 16,
       "c.txt: 3 lines do not make whole objects of 16 axes"},
      {"no axes told, values found", a, 0, "c.txt:1: rows of unequal length"},
      {"more axes told than the file could hold", a, 2147483647,
       "c.txt: too few lines (1) for one object of 2147483647 axes"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Coordinates got = parse_coordinates("c.txt", c.text, c.axes_count);
      // Reached only when nothing was thrown, so the shape wrongly found is reported.
      ADD_FAILURE() << "accepted as " << got.objects << " objects of " << got.axes << " axes";
    } catch (const Failure& f) {
      EXPECT_EQ(f.status, pcoa::plot::STATUS_INPUT);
      // Only the start is compared, which leaves the rest of the wording free to change; the full
      // message is printed on a mismatch.
      EXPECT_EQ(f.message.substr(0, c.message.size()), c.message) << f.message;
    }
  }
}

}  // namespace
