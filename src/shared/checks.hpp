// The one check of a distance or similarity matrix before an analysis, and
// the words of its findings.  Every front end calls it on the values it was
// given and puts its own place in front of the words: FILE:LINE:COLUMN for
// a file, the row, the column and the labels for an array.
//
// In the order a user should mend them, the first finding wins:
//   shape      square, with at least MIN_OBJECTS objects;
//   finite     no infinity, no NaN;
//   range      distances 0 or more; similarities in [0, 1];
//   diagonal   0 for distances, 1 for similarities, within the tolerance;
//   symmetry   |d(i,j) - d(j,i)| within the tolerance, the first pair in
//              the order of the rows and then the columns.
// The tolerance is MATRIX_TOLERANCE times the largest magnitude in the
// matrix: values computed in another order, or written with ten significant
// digits, pass; anything larger is an error in the data.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pcoa {

inline constexpr int MIN_OBJECTS = 2;
inline constexpr double MATRIX_TOLERANCE = 1e-8;

struct MatrixFinding {
  enum class Kind {
    none,
    not_square,
    too_few,
    not_finite,
    negative,            // a negative distance
    similarity_outside,  // a similarity outside [0, 1]
    diagonal,            // off 0 (distances) or 1 (similarities)
    asymmetric,          // (i, j) and (j, i) differ: value at (i, j), mirror at (j, i)
  };
  Kind kind = Kind::none;
  int i = 0;  // the cell found, from 0 (not_square: the rows and the columns)
  int j = 0;
  double value = 0.0;
  double mirror = 0.0;
  bool upper_zero = false;  // asymmetric: every value above the diagonal is 0
  explicit operator bool() const { return kind != Kind::none; }
};

// Checks the rows x columns values stored row by row ((i, j) at
// i * columns + j).
MatrixFinding check_matrix(const double* values, int rows, int columns, bool similarity);

// How a front end names what its users can do about a finding.
struct MatrixAdvice {
  const char* raw;             // for a raw table: "use --raw"
  const char* similarity;      // for similarities: "use --similarity"
  const char* not_similarity;  // for distances given as similarities: "drop --similarity"
  const char* lower;           // for a lower triangle, or nullptr: "use --lower"
};

// How a front end names a cell (i, j), counted from 0, in the words of a
// finding: index "(3, 2)" or "d[2, 1]"; place, where the mirror of the cell
// found lies, " at line 4, column 9" or "".
struct CellNames {
  std::function<std::string(int, int)> index;
  std::function<std::string(int, int)> place;
};

// The words of a finding, without the place of the cell found.
std::string describe(const MatrixFinding& f, bool similarity, const MatrixAdvice& advice,
                     const CellNames& names);

// A totals line of a raw table: a row (or else a column) that is, value by
// value, the sum of all the others within the rounding of the sums, as a
// spreadsheet adds one before a table is exported.  Looked for from three
// lines on, where some sum is not 0.
struct TotalsFinding {
  enum class Kind { none, row, column };
  Kind kind = Kind::none;
  int index = 0;  // the row or the column, from 0
  explicit operator bool() const { return kind != Kind::none; }
};

// Looks through the rows x columns values stored row by row.
TotalsFinding find_totals(const double* values, int rows, int columns);

// The words of a finding, after the name of its line: "is the sum of the
// other rows: a totals row is not an object; remove it".
std::string describe(const TotalsFinding& f);

}  // namespace pcoa
