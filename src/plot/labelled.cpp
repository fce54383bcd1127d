/*
 * Reads the tab-separated tables of labelled results: coordinates with their object labels, and
 * eigenvalues turned into axis shares. Both parsers cut text with lines_of and split and convert
 * cells with table_number, whose failures name file and line. parse_labelled takes the number of
 * axes from the header and holds each row to it. shares_from_eigenvalues needs the resulting
 * Coordinates, because it checks the two tables against each other.
 */
#include "plot/labelled.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "plot/failure.hpp"
#include "shared/labels.hpp"
#include "shared/numbers.hpp"

namespace pcoa::plot {

namespace {

[[noreturn]] void bad(std::string_view name, std::size_t line, const std::string& what) {
  fail(STATUS_INPUT, std::string(name) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

// Empty cells are kept, so "a\t\tb" gives three cells and an empty line gives one. The cells are
// views into line and must not outlive its text.
std::vector<std::string_view> split(std::string_view line, char by) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = line.find(by, start);
    cells.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return cells;
    start = end + 1;
  }
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  // Text that ends in a line end yields one empty piece after it; only that piece goes, so further
  // empty lines remain and keep the line numbers right.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (auto& l : lines) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  }
  return lines;
}

double table_number(std::string_view name, std::size_t line, std::string_view cell) {
  double v = 0.0;
  // Unlike the fixed-width fields, cells may carry an exponent, as in 1.5e-7. An empty cell,
  // surrounding blanks or a leading plus sign are refused.
  auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  if (ec != std::errc() || end != cell.data() + cell.size() || !std::isfinite(v)) {
    bad(name, line, "\"" + std::string(cell) + "\" is not a number");
  }
  return v;
}

bool is_labelled_table(std::string_view text) {
  return text.substr(0, 3) == "id\t" || text.substr(0, 3) == "id\n";
}

Coordinates parse_labelled(std::string_view name, std::string_view text,
                           std::vector<std::string>& ids) {
  const std::vector<std::string_view> lines = lines_of(text);
  Coordinates c;
  // The label column is not an axis: "id", "PC1", "PC2" give 2. at(0) throws on empty text, which
  // is_labelled_table would have turned down.
  c.axes = static_cast<int>(split(lines.at(0), '\t').size()) - 1;
  c.lines_per_object = 1;
  for (std::size_t t = 1; t < lines.size(); ++t) {
    const std::vector<std::string_view> cells = split(lines[t], '\t');
    if (static_cast<int>(cells.size()) != c.axes + 1) {
      bad(name, t + 1,
          "rows of unequal length: " + std::to_string(cells.size() - 1) +
              " coordinates where the header names " + std::to_string(c.axes));
    }
    ids.push_back(unquoted_label(cells[0]));
    for (std::size_t k = 1; k < cells.size(); ++k) {
      const double v = table_number(name, t + 1, cells[k]);
      if (std::fabs(v) > LARGEST_COORDINATE) {
        bad(name, t + 1,
            "\"" + std::string(cells[k]) +
                "\" is larger than any coordinate an analysis gives (1e300 at most): the "
                "picture's arithmetic would overflow");
      }
      c.values.push_back(v);
    }
  }
  // Counts the labels, so ids must come in empty; leftovers would promise more objects than values
  // holds rows for.
  c.objects = static_cast<int>(ids.size());
  if (c.objects == 0) fail(STATUS_INPUT, std::string(name) + ": no objects under the header");
  double largest = 0.0;
  // Waits for the whole table, since a tiny value beside larger ones is fine. A table of zeros
  // passes too.
  for (double v : c.values) largest = std::max(largest, std::fabs(v));
  if (largest > 0.0 && largest < SMALLEST_LARGEST_COORDINATE) {
    fail(STATUS_INPUT, std::string(name) + ": the largest coordinate is " + shortest(largest) +
                           ", smaller than any analysis gives (1e-300 at least) and than a "
                           "picture's ticks can show");
  }
  return c;
}

AxisShares shares_from_eigenvalues(std::string_view name, std::string_view text,
                                   const Coordinates& c) {
  const int axes = c.axes;
  const std::vector<std::string_view> lines = lines_of(text);
  std::vector<double> eigenvalues;
  for (std::size_t t = 1; t < lines.size(); ++t) {
    if (lines[t].empty()) continue;
    const std::vector<std::string_view> cells = split(lines[t], '\t');
    if (cells.size() < 2) bad(name, t + 1, "an eigenvalue row needs an axis and its eigenvalue");
    // Rows are taken in file order: the axis number in the first cell is not read, and cells after
    // the second are ignored.
    eigenvalues.push_back(table_number(name, t + 1, cells[1]));
  }
  // More eigenvalues than axes are accepted; fewer would leave the lookup by j - 1 below without
  // an entry.
  if (static_cast<int>(eigenvalues.size()) < axes) {
    fail(STATUS_INPUT, std::string(name) + ": fewer eigenvalues than the " + std::to_string(axes) +
                           " axes of the coordinates");
  }
  // Every eigenvalue, so that the shares are those of the results' own files.
  AxisShares s = shares_of(eigenvalues, axes, name);
  for (int j = 1; j <= axes; ++j) {
    // An axis without a positive share can only hold coordinates of exactly 0, so one nonzero
    // value shows that the tables do not belong together. Axes and objects count from 1 here, the
    // vectors from 0.
    if (s.share[static_cast<std::size_t>(j - 1)] > 0.0) continue;
    for (int i = 1; i <= c.objects; ++i) {
      if (c(i, j) != 0.0) {
        fail(STATUS_INPUT, std::string(name) + ": axis " + std::to_string(j) +
                               " has the eigenvalue " +
                               shortest(eigenvalues[static_cast<std::size_t>(j - 1)]) +
                               ", not positive, where the coordinates beside it lie on the axis: "
                               "the two files are not of one analysis");
      }
    }
  }
  return s;
}

}  // namespace pcoa::plot
