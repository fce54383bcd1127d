/*
 * Turns the fixed-width text of a coordinates file into a Coordinates record. parse_coordinates
 * cuts the text into lines, and read_fields appends each line's values to one flat vector and
 * returns their count. The number of axes comes from the caller or is deduced from those counts.
 * check_records then holds the lines to the resulting shape, so a malformed field is reported
 * before rows of unequal length. unit_scale stands apart from the parsing and works on a plain
 * vector of values.
 */
#include "plot/coordinates.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "plot/failure.hpp"

namespace pcoa::plot {

namespace {

inline constexpr int FIELD_WIDTH = 10;
inline constexpr int FIELDS_PER_LINE = 8;

// text points into the caller's buffer and is good only while that buffer lives; fields stays 0
// until read_fields has counted the line.
struct Line {
  std::string_view text;
  int fields = 0;
};

[[noreturn]] void bad_line(std::string_view name, std::size_t number, const std::string& what) {
  fail(STATUS_INPUT, std::string(name) + ":" + std::to_string(number) + ": " + what);
}

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  // A last line without a line end still counts, and a final line end opens no further line; a
  // second one after it does add an empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, 0});
    start = end + 1;
  }
  return lines;
}

// Counts the fields of line number (1-based) and appends their values.
int read_fields(std::string_view name, std::size_t number, std::string_view line,
                std::vector<double>& out) {
  // An empty line or a lone blank holds no values; parse_coordinates relies on this count of 0 to
  // recognise objects without axes.
  if (line.empty() || line == " ") return 0;
  if (line.front() != ' ') bad_line(name, number, "a line of values must begin with one blank");
  if ((line.size() - 1) % FIELD_WIDTH != 0) {
    bad_line(name, number,
             std::to_string(line.size()) +
                 " characters: a line of values is one blank and then fields of 10 characters");
  }
  int fields = static_cast<int>((line.size() - 1) / FIELD_WIDTH);
  if (fields > FIELDS_PER_LINE) {
    bad_line(name, number, std::to_string(fields) + " fields: a line holds at most 8 values");
  }
  for (int f = 0; f < fields; ++f) {
    std::string_view field =
        line.substr(1 + static_cast<std::size_t>(f) * FIELD_WIDTH, FIELD_WIDTH);
    std::string where = "field " + std::to_string(f + 1) + ": ";
    if (field.find_first_not_of('*') == std::string_view::npos) {
      bad_line(name, number, where + "asterisks: the value was too large for its field");
    }
    std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) bad_line(name, number, where + "the field is blank");
    std::string_view digits = field.substr(first);
    double value = 0.0;
    // from_chars skips no blanks, hence the trimmed front; a blank after the number leaves end
    // short and is refused. The fixed format takes no exponent, but inf and nan still parse, so
    // isfinite is needed.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                     std::chars_format::fixed);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
      bad_line(name, number, where + "\"" + std::string(field) + "\" is not a number");
    }
    out.push_back(value);
  }
  return fields;
}

// The number of values the line at index t (0-based) must hold when every
// object takes m lines and the last of them holds `last` values.
int expected_fields(std::size_t t, int m, int last) {
  // With 11 axes, m is 2 and last is 3, so indices 0, 1, 2, 3 want 8, 3, 8, 3 values.
  return static_cast<int>(t % static_cast<std::size_t>(m)) == m - 1 ? last : FIELDS_PER_LINE;
}

void check_records(std::string_view name, const std::vector<Line>& lines, int axes, int m,
                   int last) {
  std::size_t count = lines.size();
  if (count % static_cast<std::size_t>(m) != 0) {
    fail(STATUS_INPUT, std::string(name) + ": " + std::to_string(count) +
                           " lines do not make whole objects of " + std::to_string(axes) +
                           " axes (" + std::to_string(m) + " lines each)");
  }
  for (std::size_t t = 0; t < count; ++t) {
    int want = expected_fields(t, m, last);
    if (lines[t].fields != want) {
      bad_line(name, t + 1,
               "rows of unequal length: this line holds " + std::to_string(lines[t].fields) +
                   " values where an object of " + std::to_string(axes) + " axes has " +
                   std::to_string(want));
    }
  }
}

}  // namespace

double unit_scale(const std::vector<double>& values) {
  double largest = 0.0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  // 12 is 0.75 * 2^4, so the factor is 2^-4 and 12 becomes 0.75. The cap matters for subnormal
  // values: 2^-1074 has the exponent -1073, and 2^1073 would overflow to infinity.
  return std::ldexp(1.0, std::min(-exponent, 1000));
}

Coordinates parse_coordinates(std::string_view name, std::string_view text, int axes_count) {
  std::vector<Line> lines = split_lines(text);
  if (lines.empty()) fail(STATUS_INPUT, std::string(name) + ": the file is empty");

  Coordinates c;
  for (std::size_t t = 0; t < lines.size(); ++t) {
    lines[t].fields = read_fields(name, t + 1, lines[t].text, c.values);
  }

  int axes = axes_count;
  if (axes == UNKNOWN_AXES) {
    // An empty first line: objects without axes.  Otherwise the first line
    // of fewer than eight values ends the first object.
    std::size_t first_short = lines.size();
    for (std::size_t t = 0; t < lines.size(); ++t) {
      if (lines[t].fields < FIELDS_PER_LINE) {
        first_short = t;
        break;
      }
    }
    if (lines[0].fields == 0) {
      axes = 0;
    } else if (first_short < lines.size()) {
      if (lines[first_short].fields == 0) {
        bad_line(name, first_short + 1,
                 "rows of unequal length: an empty line among lines of values");
      }
      axes = static_cast<int>(first_short) * FIELDS_PER_LINE + lines[first_short].fields;
    } else {
      axes = FIELDS_PER_LINE;
      // Another reading fits when m lines per object, m > 1, divide the file
      // and leave at least as many objects as axes, as an ordination has.
      std::size_t count = lines.size();
      // count / m objects of 8 * m axes need count / m >= 8 * m, which is the loop's bound. With
      // 32 lines, m = 2 just fits: 16 objects of 16 axes.
      for (std::size_t m = 2; 8 * m * m <= count; ++m) {
        if (count % m == 0) c.ambiguous = true;
      }
    }
  }

  // Reached from an empty first line or an axes_count of 0; each empty line is then one object,
  // and values stays empty.
  if (axes == 0) {
    for (std::size_t t = 0; t < lines.size(); ++t) {
      if (lines[t].fields != 0) {
        bad_line(name, t + 1,
                 "rows of unequal length: this line holds " + std::to_string(lines[t].fields) +
                     " values where the objects have no axes (empty lines)");
      }
    }
    c.axes = 0;
    c.lines_per_object = 1;
    c.objects = static_cast<int>(lines.size());
    return c;
  }

  // A negative axes_count other than UNKNOWN_AXES turns huge in this unsigned comparison and stops
  // here, so the arithmetic below sees axes >= 1.
  if (static_cast<std::size_t>(axes) > FIELDS_PER_LINE * lines.size()) {
    fail(STATUS_INPUT, std::string(name) + ": too few lines (" + std::to_string(lines.size()) +
                           ") for one object of " + std::to_string(axes) + " axes");
  }
  // Rounds up: 16 axes give 15 / 8 + 1 = 2 lines with last = 8, and 17 give 3 lines with last = 1.
  int m = (axes - 1) / FIELDS_PER_LINE + 1;
  int last = axes - FIELDS_PER_LINE * (m - 1);
  check_records(name, lines, axes, m, last);
  c.axes = axes;
  c.lines_per_object = m;
  c.objects = static_cast<int>(lines.size() / static_cast<std::size_t>(m));
  return c;
}

}  // namespace pcoa::plot
