/*
 * Turns a parsed table into the list of its objects' labels, or ends the run through fail, which
 * throws, so a normal return means that every check passed. Matrices and raw tables have separate
 * entry points that share one labelling step, while the numeric tests come from the shared checks
 * and are worded here with a file, line and column. The matrix path may change the caller's table,
 * filling in cells before it tests them. A further test answers yes or no and neither throws nor
 * alters the table.
 */
#include "batch/checks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "batch/failure.hpp"
#include "shared/checks.hpp"
#include "shared/labels.hpp"
#include "shared/names.hpp"
#include "shared/numbers.hpp"

namespace pcoa::batch {

namespace {


// The labels of the rows: their own, else the header's, else 1 to n.
std::vector<std::string> labels_of(const std::string& name, const Table& t, bool matrix) {
  std::vector<std::string> labels = t.row_labels;
  // A matrix has the same objects across as down, so its header can name the rows; in a raw table
  // the header names variables and is left alone.
  if (labels.empty() && matrix && !t.column_labels.empty()) labels = t.column_labels;
  if (labels.empty()) {
    // Generated numbers are distinct and never empty, so they skip the checks below.
    for (int i = 1; i <= t.rows; ++i) labels.push_back(std::to_string(i));
    return labels;
  }
  std::unordered_map<std::string, int> seen;
  // Decides where a bad label is reported: row labels each sit on their own row's line, header
  // labels all on the header line.
  const bool own = !t.row_labels.empty();
  for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
    const std::string& l = labels[static_cast<std::size_t>(i)];
    const int line = own ? t.line[static_cast<std::size_t>(i)] : t.header_line;
    if (l.empty()) {
      fail(STATUS_INPUT,
           at(name, line, 1,
              "object " + std::to_string(i + 1) + " has an empty label; give every object a name"));
    }
    if (std::string fault = label_fault(l); !fault.empty()) {
      fail(STATUS_INPUT, at(name, line, 1,
                            "the label of object " + std::to_string(i + 1) + " " + fault +
                                "; give the object another name"));
    }
    // emplace keeps the entry already there, so it->second is the first holder. For labels A, B, A
    // the third fails at i = 2 with it->second = 0, and the message names objects 1 and 3.
    auto [it, fresh] = seen.emplace(l, i);
    if (!fresh) {
      fail(STATUS_INPUT,
           at(name, line, 1,
              "duplicate label \"" + l + "\": objects " + std::to_string(it->second + 1) + " and " +
                  std::to_string(i + 1) + " have the same name; give each object its own"));
    }
  }
  return labels;
}

// What a user of pcoa-batch can do about a matrix that fails its check.
constexpr MatrixAdvice ADVICE = {"use --raw", "use --similarity", "drop --similarity",
                                 "use --lower"};

}  // namespace

// Cells are completed first, then shape, header order, labels and cell values are reported in that
// order, so a user sees a broken layout before a bad number.
std::vector<std::string> check_matrix(const std::string& name, Table& t, bool similarity,
                                      bool lower) {
  const int n = t.rows;
  const auto value = [&](int i, int j) -> double& {
    return t.values[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(j)];
  };
  if (lower && t.rows == t.columns) {
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        // Overwrites whatever stood above the diagonal: with n = 3, cell (0, 2) at index 2 takes
        // the value of (2, 0) at index 6.
        value(i, j) = value(j, i);
        t.column[static_cast<std::size_t>(i) * n + j] = t.col_of(j, i);
      }
    }
  }
  // A diagonal the file leaves out is each object's likeness to itself.
  if (similarity && !t.diagonal_given) {
    for (int i = 0; i < n; ++i) value(i, i) = 1.0;
  }
  // The qualifier is needed: inside batch the plain name would find only the four-argument
  // function above.
  const MatrixFinding f = pcoa::check_matrix(t.values.data(), t.rows, t.columns, similarity);
  // These two findings concern the whole table and have no cell to point to, so they are raised
  // before anything relies on rows and columns being equal in number.
  if (f.kind == MatrixFinding::Kind::not_square || f.kind == MatrixFinding::Kind::too_few) {
    fail(STATUS_INPUT,
         at(name, t.line.empty() ? 1 : t.line[0], 1, describe(f, similarity, ADVICE, {})));
  }
  if (!t.row_labels.empty() && !t.column_labels.empty()) {
    for (int j = 0; j < n; ++j) {
      const std::string& c = t.column_labels[static_cast<std::size_t>(j)];
      const std::string& r = t.row_labels[static_cast<std::size_t>(j)];
      if (c != r) {
        fail(STATUS_INPUT, at(name, t.header_line, 1,
                              "column " + std::to_string(j + 1) + " is labelled \"" + c +
                                  "\" but row " + std::to_string(j + 1) + " \"" + r +
                                  "\"; rows and columns must name the objects in one order"));
      }
    }
  }
  std::vector<std::string> labels = labels_of(name, t, true);
  // A finding still held here is about one cell; it waited until the labels had passed.
  if (f) {
    const CellNames cell = {
        [](int i, int j) {
          return "(" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ")";
        },
        [&](int i, int j) {
          return " at line " + std::to_string(t.line[static_cast<std::size_t>(i)]) + ", column " +
                 std::to_string(t.col_of(i, j));
        }};
    fail(STATUS_INPUT, at(name, t.line[static_cast<std::size_t>(f.i)], t.col_of(f.i, f.j),
                          describe(f, similarity, ADVICE, cell)));
  }
  return labels;
}

std::vector<std::string> check_raw(const std::string& name, const Table& t, Coefficient coef) {
  // Labels come first because the message about a totals row quotes one.
  std::vector<std::string> labels = labels_of(name, t, false);
  const TotalsFinding totals = find_totals(t.values.data(), t.rows, t.columns);
  if (totals.kind == TotalsFinding::Kind::row) {
    const int row = totals.index;
    fail(STATUS_INPUT, at(name, t.line_of(row, 0), t.value_line.empty() ? 1 : t.col_of(row, 0),
                          "row " + std::to_string(row + 1) + " (\"" +
                              labels[static_cast<std::size_t>(row)] + "\") " + describe(totals)));
  }
  if (totals.kind == TotalsFinding::Kind::column) {
    const int column = totals.index;
    const std::string label =
        t.column_labels.empty()
            ? std::string()
            : " (\"" + t.column_labels[static_cast<std::size_t>(column)] + "\")";
    fail(STATUS_INPUT, at(name, t.line_of(0, column), t.col_of(0, column),
                          "column " + std::to_string(column + 1) + label + " " + describe(totals)));
  }
  // Euclidean distance is defined for negative values, so only the other coefficients scan the
  // table; the first negative in row order is reported.
  if (coef != Coefficient::euclidean) {
    const std::string title(title_of(COEFFICIENTS, coef));
    for (int i = 0; i < t.rows; ++i) {
      for (int j = 0; j < t.columns; ++j) {
        if (t(i, j) < 0.0) {
          fail(STATUS_INPUT, at(name, t.line_of(i, j), t.col_of(i, j),
                                "negative value " + shortest(t(i, j)) + ": the " + title +
                                    " coefficient needs counts or other values of 0 or more; use "
                                    "--coefficient euclidean, or correct the value"));
        }
      }
    }
  }
  return labels;
}

bool looks_like_distances(const Table& t) {
  // A single cell would say too little, so at least two rows are required.
  if (t.rows != t.columns || t.rows < 2) return false;
  // A finding converts to true when something is wrong, hence the negation; the values are tested
  // as distances, not similarities.
  return !pcoa::check_matrix(t.values.data(), t.rows, t.columns, false);
}

}  // namespace pcoa::batch
