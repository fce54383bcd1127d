// The labelled results of pcoa-batch: coordinates.tsv (a header "id", "PC1"
// ... "PCk", then one row per object: its label and its coordinates,
// tab-separated) and eigenvalues.tsv beside it (a header, then one row per
// axis: number, eigenvalue, shares).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/coordinates.hpp"
#include "plot/shares.hpp"

namespace pcoa::plot {

// The tab-separated tables: the cells of a line, the lines of a text (a
// last line end and carriage returns dropped), and a cell's finite number,
// else a Failure (input error) that names the file and line.
std::vector<std::string_view> split(std::string_view line, char by);
std::vector<std::string_view> lines_of(std::string_view text);
double table_number(std::string_view name, std::size_t line, std::string_view cell);

// Whether text is a labelled coordinates table: its first line is the
// header that begins with "id".
bool is_labelled_table(std::string_view text);

// Reads the table; ids receives the labels.  Throws a Failure (input error)
// that names the offending line.
Coordinates parse_labelled(std::string_view name, std::string_view text,
                           std::vector<std::string>& ids);

// The shares of the axes of c from an eigenvalues table.  Throws a Failure
// (input error) when the table does not fit the coordinates: fewer
// eigenvalues than axes, or an axis whose coordinates are not all zero
// without a positive eigenvalue.
AxisShares shares_from_eigenvalues(std::string_view name, std::string_view text,
                                   const Coordinates& c);

}  // namespace pcoa::plot
