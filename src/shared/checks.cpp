/*
 * Looks for what would spoil an analysis and puts it into words, keeping the two steps apart.
 * check_matrix and find_totals only read the values and return a finding with indices from 0; the
 * describe functions turn a finding into text, with the front end supplying the advice and the
 * names of cells. The checks of a matrix build on each other: the later ones rely on a square
 * shape and finite values, and the tolerance comes from the largest magnitude gathered while
 * testing for finiteness.
 */
#include "shared/checks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "shared/numbers.hpp"

namespace pcoa {

namespace {


using Kind = MatrixFinding::Kind;

MatrixFinding found(Kind kind, int i, int j, double value, double mirror = 0.0) {
  MatrixFinding f;
  f.kind = kind;
  f.i = i;
  f.j = j;
  f.value = value;
  f.mirror = mirror;
  return f;
}

}  // namespace

MatrixFinding check_matrix(const double* values, int rows, int columns, bool similarity) {
  // For this finding i and j carry the numbers of rows and columns, not a cell, and describe
  // prints them as such.
  if (rows != columns) return found(Kind::not_square, rows, columns, 0.0);
  const int n = rows;
  if (n < MIN_OBJECTS) return found(Kind::too_few, n, n, 0.0);
  const auto size = static_cast<std::size_t>(n);
  const auto v = [&](int i, int j) {
    return values[static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j)];
  };
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = v(i, j);
      // This has to precede the other tests: an infinity would make the tolerance infinite, and
      // every comparison with a NaN is false.
      if (!std::isfinite(x)) return found(Kind::not_finite, i, j, x);
      largest = std::max(largest, std::fabs(x));
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = v(i, j);
      if (similarity && !(x >= 0.0 && x <= 1.0)) return found(Kind::similarity_outside, i, j, x);
      if (!similarity && x < 0.0) return found(Kind::negative, i, j, x);
    }
  }
  // A largest value of 250 allows differences up to 2.5e-6. In a matrix of zeros the tolerance is
  // 0, and the comparisons with <= still accept exact equality.
  const double tolerance = MATRIX_TOLERANCE * largest;
  const double diagonal = similarity ? 1.0 : 0.0;
  for (int i = 0; i < n; ++i) {
    if (!(std::fabs(v(i, i) - diagonal) <= tolerance)) return found(Kind::diagonal, i, i, v(i, i));
  }
  // The pairs above the diagonal, square blocks at a time so that the column
  // read beside each row stays in the cache; the first pair out of line, in
  // the order of the rows and then the columns, is the one told.
  constexpr int BLOCK = 64;
  for (int top = 0; top < n; top += BLOCK) {
    const int bottom = std::min(top + BLOCK, n);
    // The value n stands for no pair found yet in this band of rows.
    int fi = n, fj = n;
    for (int left = top; left < n; left += BLOCK) {
      const int right = std::min(left + BLOCK, n);
      // Rows after fi cannot hold an earlier pair, so later blocks skip them. If the first block
      // finds (5, 10), the next still searches rows 0 to 5, and a mismatch at (3, 70) there
      // replaces it because row 3 comes first.
      for (int i = top; i < bottom && i <= fi; ++i) {
        for (int j = std::max(left, i + 1); j < right; ++j) {
          if (std::fabs(v(i, j) - v(j, i)) <= tolerance) continue;
          if (i < fi || (i == fi && j < fj)) {
            fi = i;
            fj = j;
          }
          break;
        }
      }
    }
    // Decided only after all blocks of the band, since a block further right can hold an earlier
    // row. Later bands cannot. The cell is told by its place below the diagonal, with the one
    // above as its mirror.
    if (fi < n) {
      MatrixFinding f = found(Kind::asymmetric, fj, fi, v(fj, fi), v(fi, fj));
      f.upper_zero = true;
      // Scanned only once a mismatch is known; a single value other than 0 above the diagonal
      // rules out a bare lower triangle.
      for (int i = 0; i < n && f.upper_zero; ++i) {
        for (int j = i + 1; j < n; ++j) {
          if (v(i, j) != 0.0) {
            f.upper_zero = false;
            break;
          }
        }
      }
      return f;
    }
  }
  return {};
}

// Gives an empty string when there is no finding. Of the advice only lower may be null; the other
// texts are appended without a test.
std::string describe(const MatrixFinding& f, bool similarity, const MatrixAdvice& advice,
                     const CellNames& names) {
  const std::string what = similarity ? "similarity" : "distance";
  switch (f.kind) {
    case Kind::none: return {};
    case Kind::not_square:
      return "the matrix is not square: " + std::to_string(f.i) + " rows of " +
             std::to_string(f.j) + " values; is this a raw table? " + advice.raw;
    case Kind::too_few:
      return std::string(f.i == 1 ? "the matrix holds one object" : "the matrix holds no object") +
             "; an analysis needs at least " + std::to_string(MIN_OBJECTS);
    case Kind::not_finite:
      return "the " + what + " " + shortest(f.value) + " is not finite; give finite values";
    case Kind::negative:
      return "negative distance " + shortest(f.value) +
             "; distances are 0 or more (is this a table of raw values? " + advice.raw + ")";
    case Kind::similarity_outside:
      // A similarity of 85 gets the hint about percentages; -0.2 or 250 only gets the range.
      return "similarity " + shortest(f.value) + " is outside [0, 1]" +
             (f.value > 1.0 && f.value <= 100.0 ? "; in percent? divide by 100"
                                                : "; similarities lie in [0, 1]");
    case Kind::diagonal:
      if (similarity) {
        return "the diagonal holds " + shortest(f.value) +
               " where a similarity matrix has 1; is it a distance matrix? " +
               advice.not_similarity;
      }
      return "the diagonal holds " + shortest(f.value) +
             (f.value == 1.0 ? "; is it a similarity matrix? " + std::string(advice.similarity)
                             : std::string("; a distance matrix has 0 on its diagonal"));
    case Kind::asymmetric: {
      // Without advice.lower the hint can only ask for a symmetric matrix. With it, an empty upper
      // triangle points straight to that option, and otherwise both ways are offered.
      std::string hint = f.upper_zero || advice.lower == nullptr
                             ? std::string("; give a symmetric matrix")
                             : "; give a symmetric matrix, or " + std::string(advice.lower) +
                                   " to take the lower triangle";
      if (f.upper_zero && advice.lower != nullptr) {
        hint = "; for a lower triangle " + std::string(advice.lower);
      }
      return "the matrix is not symmetric: " + names.index(f.i, f.j) + " is " + shortest(f.value) +
             " but " + names.index(f.j, f.i) + names.place(f.j, f.i) + " is " + shortest(f.mirror) +
             hint;
    }
  }
  return {};
}

namespace {

// The first of lines lines of length values that is the sum of the others:
// sum(k) the sum of value k across the lines, value(i, k) value k of line i.
template <class Value>
int totals_line(int lines, int length, const std::vector<double>& sums, Value value) {
  // Of two equal lines each would be the sum of the other, so fewer than three prove nothing.
  if (lines < 3) return -1;
  bool any = false;
  // Where all sums are 0, a line of zeros would pass as a total.
  for (double s : sums) any = any || s != 0.0;
  if (!any) return -1;
  for (int i = 0; i < lines; ++i) {
    bool totals = true;
    for (int k = 0; k < length && totals; ++k) {
      const double v = value(i, k);
      const double s = sums[static_cast<std::size_t>(k)];
      // A value equals the sum of the others when twice the value equals the whole sum: in 3, 4, 7
      // the sum is 14 = 7 + 7. Where the sum is 0, the value itself must be 0.
      totals = std::fabs((v + v) - s) <= 1e-9 * std::fabs(s);
    }
    if (totals) return i;
  }
  return -1;
}

}  // namespace

TotalsFinding find_totals(const double* values, int rows, int columns) {
  const auto x = [&](int i, int j) {
    return values[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(j)];
  };
  std::vector<double> column_sums(static_cast<std::size_t>(columns), 0.0);
  std::vector<double> row_sums(static_cast<std::size_t>(rows), 0.0);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      column_sums[static_cast<std::size_t>(j)] += x(i, j);
      row_sums[static_cast<std::size_t>(i)] += x(i, j);
    }
  }
  TotalsFinding f;
  // Rows are tried first, so a table with both a totals row and a totals column is reported for
  // its row. For columns the accessor swaps its indices, so the same search runs across the table.
  if (const int row = totals_line(rows, columns, column_sums, x); row >= 0) {
    f.kind = TotalsFinding::Kind::row;
    f.index = row;
  } else if (const int column =
                 totals_line(columns, rows, row_sums, [&](int j, int i) { return x(i, j); });
             column >= 0) {
    f.kind = TotalsFinding::Kind::column;
    f.index = column;
  }
  return f;
}

// Any kind other than row gets the words for a column, so call this only with a real finding.
std::string describe(const TotalsFinding& f) {
  if (f.kind == TotalsFinding::Kind::row) {
    return "is the sum of the other rows: a totals row is not an object; remove it";
  }
  return "is the sum of the other columns: a totals column is not a variable; remove it";
}

}  // namespace pcoa
