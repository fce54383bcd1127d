// What pcoa-batch adds to an ordination: the descriptors of the objects
// placed on its axes (variables.tsv) and the environmental variables fitted
// to it (fit.tsv), read, checked and written here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/table.hpp"
#include "core/matrix.hpp"

namespace pcoa::batch {

// Descriptors of the objects, n rows by p columns, row by row.
struct Descriptors {
  std::vector<std::string> names;
  std::vector<double> values;
};

// The descriptors of a raw table that was analysed.
Descriptors descriptors_of(const Table& table);

// Reads the table of descriptors in the file name for the objects labels,
// matching its rows to them by name (or taking them in order when it has no
// labels).
Descriptors read_descriptors(const std::string& name, const std::vector<std::string>& labels,
                             const ReadOptions& options);

// variables.tsv: "id", "score", "PC1" ... "PCk"; first every descriptor's
// weighted averages ("weighted_average"), then its projection ("biplot").
// A descriptor without weighted averages has NA there.
std::string variables_tsv(const Descriptors& d, MatrixView coords, VectorView eigval, int n, int k,
                          nlohmann::ordered_json& summary);

// The environmental variables of a metadata table, ready to fit.
struct Environment {
  std::string file;
  std::vector<std::string> vector_names;
  std::vector<double> values;  // n x vectors, column by column
  std::vector<std::string> factor_names;
  std::vector<std::vector<std::string>> level_names;  // in byte order
  std::vector<int> codes;                             // n x factors, column by column
  std::vector<int> levels;
};

// Reads and checks the metadata table for the objects labels: every object
// has a row, every cell a value, every column two values or more.
Environment read_environment(const std::string& name, const std::vector<std::string>& labels);

struct FitSettings {
  int axes = 2;
  int permutations = 999;
  std::uint64_t seed = 1;
};

// Fits the variables to the first axes of coords; fit.tsv's text, and the
// fit's record in summary.
std::string fit_tsv(const Environment& e, MatrixView coords, int n, int kept,
                    const FitSettings& settings, nlohmann::ordered_json& summary);

}  // namespace pcoa::batch
