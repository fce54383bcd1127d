/*
 * Reads a tab-separated table of variables into one common form and picks the strongest for a pair
 * of axes. parse_biplot() tells the two layouts apart by their header and stores the values of the
 * axes row by row in each variable's x. choose_biplot() indexes that flat array with the table's
 * axis count, so the two have to agree on its layout. Input that does not fit ends in fail().
 */
#include "plot/biplot.hpp"

#include <cmath>
#include <limits>

#include "plot/failure.hpp"
#include "plot/labelled.hpp"
#include "shared/biplot.hpp"
#include "shared/labels.hpp"

namespace pcoa::plot {

namespace {

// Does not return, so the parser goes on after a check as if it had passed. The message reads like
// "fit.tsv:3: ...", with lines counted from 1.
[[noreturn]] void bad(std::string_view name, std::size_t line, const std::string& what) {
  fail(STATUS_INPUT, std::string(name) + ":" + std::to_string(line) + ": " + what);
}

// The number of columns PC1, PC2, ... from cells[first] on.
int axis_columns(std::string_view name, const std::vector<std::string_view>& cells,
                 std::size_t first, std::size_t last) {
  for (std::size_t k = first; k < last; ++k) {
    // The names have to run on without a gap: in fit.tsv the fourth column is PC1, the fifth PC2.
    if (cells[k] != "PC" + std::to_string(k - first + 1)) {
      bad(name, 1,
          "column " + std::to_string(k + 1) + " is \"" + std::string(cells[k]) + "\" where PC" +
              std::to_string(k - first + 1) + " belongs");
    }
  }
  if (last <= first) bad(name, 1, "no axis columns PC1, PC2, ...");
  return static_cast<int>(last - first);
}

}  // namespace

BiplotTable parse_biplot(std::string_view name, std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.empty()) fail(STATUS_INPUT, std::string(name) + ": the file is empty");
  const std::vector<std::string_view> header = split(lines[0], '\t');
  BiplotTable t;
  // Six columns are the least: three leading ones, one axis, r2 and p. An empty run of axes can
  // therefore only come up in the other layout.
  if (header.size() >= 3 && header[0] == "variable" && header[1] == "kind" &&
      header[2] == "level" && header.size() >= 6 && header[header.size() - 2] == "r2" &&
      header.back() == "p") {
    t.fitted = true;
    t.axes = axis_columns(name, header, 3, header.size() - 2);
  } else if (header.size() >= 2 && header[0] == "id" && header[1] == "score") {
    t.axes = axis_columns(name, header, 2, header.size());
  } else {
    bad(name, 1,
        "neither fit.tsv (variable, kind, level, PC1 ..., r2, p) nor variables.tsv (id, score, "
        "PC1 ...) of pcoa-batch");
  }
  const auto k = static_cast<std::size_t>(t.axes);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string_view> cells = split(lines[l], '\t');
    if (cells.size() != header.size()) {
      bad(name, l + 1,
          std::to_string(cells.size()) + " cells where the header names " +
              std::to_string(header.size()));
    }
    const std::size_t first = t.fitted ? 3 : 2;
    auto values = [&](std::vector<double>& into) {
      for (std::size_t a = 0; a < k; ++a)
        into.push_back(table_number(name, l + 1, cells[first + a]));
    };
    if (!t.fitted) {
      if (cells[1] != "biplot") continue;  // the weighted averages are not arrows
      BiplotTable::Variable v;
      v.name = unquoted_label(cells[0]);
      // A descriptor has no r^2. choose_biplot() ranks it by length, so the NaN takes no part in a
      // comparison.
      v.r2 = std::numeric_limits<double>::quiet_NaN();
      values(v.x);
      t.variables.push_back(std::move(v));
      continue;
    }
    const std::string variable = unquoted_label(cells[0]);
    // r2 follows the axes directly: with PC1 and PC2 it is cells[5]. The last column, p, is not
    // read.
    const double r2 = table_number(name, l + 1, cells[first + k]);
    if (cells[1] == "vector") {
      BiplotTable::Variable v;
      v.name = variable;
      v.r2 = r2;
      values(v.x);
      t.variables.push_back(std::move(v));
    } else if (cells[1] == "factor") {
      // A factor's levels stand on consecutive rows.
      if (t.variables.empty() || !t.variables.back().factor ||
          t.variables.back().name != variable) {
        BiplotTable::Variable v;
        v.name = variable;
        v.factor = true;
        v.r2 = r2;
        t.variables.push_back(std::move(v));
      }
      t.variables.back().levels.push_back(unquoted_label(cells[2]));
      // Appends one row per level, so axis a of level l (both from 0) is x[l * k + a]. With 3
      // axes, the second axis of the second level is x[4].
      values(t.variables.back().x);
    } else {
      bad(name, l + 1, "the kind \"" + std::string(cells[1]) + "\" is neither vector nor factor");
    }
  }
  return t;
}

Biplot choose_biplot(std::string_view name, const BiplotTable& table, int x, int y, int count) {
  for (int axis : {x, y}) {
    if (axis > table.axes) {
      fail(STATUS_INPUT,
           std::string(name) + " holds axes 1 to " + std::to_string(table.axes) + ", not axis " +
               std::to_string(axis) +
               (table.fitted ? "; fit more axes (pcoa-batch --fit-axes) or draw others (--axes)"
                             : "; draw others (--axes)"));
    }
  }
  const auto k = static_cast<std::size_t>(table.axes);
  const auto ix = static_cast<std::size_t>(x - 1), iy = static_cast<std::size_t>(y - 1);
  std::vector<double> strength;
  for (const BiplotTable::Variable& v : table.variables) {
    // The length uses the two drawn axes alone, so other axes can choose other descriptors, while
    // r^2 ranks fitted variables the same on all axes.
    strength.push_back(table.fitted ? v.r2 : std::hypot(v.x[ix], v.x[iy]));
  }
  Biplot b;
  // A factor counts as one variable towards count, however many centroids its levels add.
  for (std::size_t i : strongest(strength, static_cast<std::size_t>(count))) {
    const BiplotTable::Variable& v = table.variables[i];
    if (v.factor) {
      for (std::size_t l = 0; l < v.levels.size(); ++l) {
        b.centroids.push_back({v.name + "=" + v.levels[l], {v.x[l * k + ix], v.x[l * k + iy]}});
      }
    } else {
      // With r2 = 0.64 and direction (0.6, 0.8) the arrow ends at (0.48, 0.64). Scores are taken
      // as they are.
      const double length = table.fitted ? std::sqrt(v.r2) : 1.0;
      b.arrows.push_back({v.name, {length * v.x[ix], length * v.x[iy]}});
    }
  }
  return b;
}

}  // namespace pcoa::plot
