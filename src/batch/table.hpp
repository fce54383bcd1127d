// Reading an input file into a table of numbers with its labels.  The format
// is found from the content (or forced): a delimited table (comma, tab,
// semicolon or blanks; quoted cells, a byte-order mark and CR-LF line ends
// allowed) with or without a header row and a first column of labels, which
// covers CSV, TSV and scikit-bio's distance-matrix format; a PHYLIP distance
// matrix, square or lower-triangular; or bare numbers.  Every number is read
// to the nearest double by std::from_chars.  A cell that is not a number, a
// row of the wrong length and the like throw a Failure naming the place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/team.hpp"
#include "shared/names.hpp"

namespace pcoa::batch {

// Whether the first column of a table holds the objects' labels.
enum class RowLabels { automatic, yes, no };
// Whether the first row of a table names its columns.
enum class Header { automatic, yes, no };

struct ReadOptions {
  Format format = Format::automatic;
  RowLabels row_labels = RowLabels::automatic;
  Header header = Header::automatic;
  bool raw = false;  // objects by variables, not a square matrix
  // The objects are the columns of the file (BIOM's tables are so, and are
  // read so without being asked).
  bool samples_in_columns = false;
  bool decimal_comma = false;  // forced by the user
  // The team whose members share the reading of the rows, from a text of
  // parallel_from bytes on (none: one thread); the table is the same for
  // any team.
  Team* team = nullptr;
  std::size_t parallel_from = std::size_t{1} << 20;
};

struct Table {
  std::string format;    // the format found, as summary.json names it
  char delimiter = ',';  // ' ' for blanks
  bool decimal_comma = false;
  std::vector<std::string> row_labels;     // empty when the rows have none
  std::vector<std::string> column_labels;  // empty when there is no header
  int rows = 0;
  int columns = 0;
  std::vector<double> values;  // row by row: (i, j) at i * columns + j, from 0
  std::vector<int> line;       // the file's line of each row
  std::vector<int> column;     // the file's column (1-based byte) of each value
  int header_line = 0;         // 0 when there is no header
  // False when the file leaves out the diagonal (a lower triangle without
  // it): the reading puts 0 there, which a similarity matrix takes for 1.
  bool diagonal_given = true;
  // Read with the objects as the file's columns: the file's line of each
  // value, row by row as values.
  std::vector<int> value_line;
  // What the reading decided that a user should hear of.
  std::vector<std::string> notes;

  // The file's line of value (i, j).
  int line_of(int i, int j) const {
    if (value_line.empty()) return line[static_cast<std::size_t>(i)];
    return value_line[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(j)];
  }

  double operator()(int i, int j) const {
    return values[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(j)];
  }
  int col_of(int i, int j) const {
    return column[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(j)];
  }
};

// Reads text (the whole file) named name in messages.
Table read_table(const std::string& name, std::string_view text, const ReadOptions& options);

// Checks each piece of an input as it is read, before the text read so far:
// a NUL byte is no text (a binary file, a device such as /dev/zero or
// /dev/urandom, text in UTF-16), and a text larger than half the machine's
// memory cannot be held with the table read from it.  Throws a Failure
// naming the input, so that such an input is refused as soon as it shows.
void check_text(const std::string& name, std::string_view before, std::string_view piece);

// Reads one number as the tables hold them: optional blanks around, an
// optional sign, a decimal comma when asked; false when it is not one.
bool parse_number(std::string_view cell, bool decimal_comma, double& value);

}  // namespace pcoa::batch
