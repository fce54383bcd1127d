#include "plot/labelled.hpp"

#include <charconv>
#include <cmath>

#include "plot/failure.hpp"
#include "shared/labels.hpp"

namespace pcoa::plot {

namespace {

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
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (auto& l : lines) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  }
  return lines;
}

[[noreturn]] void bad(std::string_view name, std::size_t line, const std::string& what) {
  fail(STATUS_INPUT, std::string(name) + ":" + std::to_string(line) + ": " + what);
}

double number(std::string_view name, std::size_t line, std::string_view cell) {
  double v = 0.0;
  auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  if (ec != std::errc() || end != cell.data() + cell.size() || !std::isfinite(v)) {
    bad(name, line, "\"" + std::string(cell) + "\" is not a number");
  }
  return v;
}

}  // namespace

bool is_labelled_table(std::string_view text) {
  return text.substr(0, 3) == "id\t" || text.substr(0, 3) == "id\n";
}

Coordinates parse_labelled(std::string_view name, std::string_view text,
                           std::vector<std::string>& ids) {
  const std::vector<std::string_view> lines = lines_of(text);
  Coordinates c;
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
    for (std::size_t k = 1; k < cells.size(); ++k)
      c.values.push_back(number(name, t + 1, cells[k]));
  }
  c.objects = static_cast<int>(ids.size());
  if (c.objects == 0) fail(STATUS_INPUT, std::string(name) + ": no objects under the header");
  return c;
}

AxisShares shares_from_eigenvalues(std::string_view name, std::string_view text, int axes) {
  const std::vector<std::string_view> lines = lines_of(text);
  std::vector<double> eigenvalues;
  for (std::size_t t = 1; t < lines.size(); ++t) {
    if (lines[t].empty()) continue;
    const std::vector<std::string_view> cells = split(lines[t], '\t');
    if (cells.size() < 2) bad(name, t + 1, "an eigenvalue row needs an axis and its eigenvalue");
    eigenvalues.push_back(number(name, t + 1, cells[1]));
  }
  if (static_cast<int>(eigenvalues.size()) < axes) {
    fail(STATUS_INPUT, std::string(name) + ": fewer eigenvalues than the " + std::to_string(axes) +
                           " axes of the coordinates");
  }
  // Every eigenvalue, so that the shares are those of the results' own files.
  return shares_of(eigenvalues, axes, name);
}

}  // namespace pcoa::plot
