// The names every front end gives the analysis' options and outcomes: the
// corrections, transformations, coefficients, input formats and the ways an
// analysis can end.  Option parsers, help texts, result files, messages and
// the Python and R bindings all read these tables, so a name is spelt in
// one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/distance.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "ordination/iterative.hpp"

namespace pcoa {

// How an input file is laid out (pcoa-batch's --format).
enum class Format { automatic, csv, tsv, csv2, table, skbio, phylip, bare };

template <class T>
struct Named {
  std::string_view name;  // as the user types it
  T value;
  std::string_view title;  // as a message or a listing names it
};

inline constexpr Named<Method> CORRECTIONS[] = {
    {"none", Method::none, "no correction"},
    {"lingoes", Method::lingoes, "Lingoes"},
    {"cailliez", Method::cailliez, "Cailliez"},
};

inline constexpr Named<Transform> TRANSFORMS[] = {
    {"none", Transform::none, "none"},
    {"sqrt", Transform::sqrt, "square root"},
    {"root4", Transform::root4, "fourth root"},
    {"ln", Transform::ln, "natural logarithm"},
    {"ln1", Transform::ln1, "ln(1 + y)"},
    {"log10", Transform::log10, "common logarithm"},
    {"log10-1", Transform::log10_1, "log10(1 + y)"},
};

inline constexpr Named<Coefficient> COEFFICIENTS[] = {
    {"bray", Coefficient::bray_curtis, "Bray-Curtis"},
    {"sqrt-bray", Coefficient::sqrt_bray_curtis, "square root of Bray-Curtis"},
    {"chisq", Coefficient::chi_square, "chi-square"},
    {"hellinger", Coefficient::hellinger, "Hellinger"},
    {"euclidean", Coefficient::euclidean, "Euclidean"},
};

inline constexpr Named<Solver> SOLVERS[] = {
    {"dense", Solver::dense, "dense"},
    {"iterative", Solver::iterative, "iterative"},
    {"auto", Solver::automatic, "automatic"},
};

inline constexpr Named<Format> FORMATS[] = {
    {"auto", Format::automatic, "found from the content"},
    {"csv", Format::csv, "comma-separated"},
    {"tsv", Format::tsv, "tab-separated"},
    {"csv2", Format::csv2, "semicolons and decimal commas"},
    {"table", Format::table, "blank-separated"},
    {"skbio", Format::skbio, "scikit-bio's distance matrix"},
    {"phylip", Format::phylip, "PHYLIP"},
    {"bare", Format::bare, "bare numbers"},
};

// The analysis' outcomes: the name a binding reports and the text a user
// reads (the console program's stop texts).
inline constexpr Named<Status> STATUSES[] = {
    {"done", Status::done, ""},
    {"symmetric_no_convergence", Status::symmetric_no_convergence, "Too many iterations in TQLI"},
    {"general_no_convergence", Status::general_no_convergence, "Too many iterations in HQR"},
    {"overflow", Status::overflow, "Cannot analyse: the squared distances overflow."},
    {"order_too_large", Status::order_too_large, "Too many objects. Recompile the program."},
    {"interrupted", Status::interrupted, "Interrupted."},
    {"misuse", Status::misuse, "A fault of the program: a solver's work space is too small."},
};

// The entry of a name, if the table has it.
template <class T, std::size_t N>
constexpr std::optional<T> find_name(const Named<T> (&table)[N], std::string_view name) {
  for (const Named<T>& e : table) {
    if (e.name == name) return e.value;
  }
  return std::nullopt;
}

// The entry of a value; every value has one.
template <class T, std::size_t N>
constexpr const Named<T>& entry_of(const Named<T> (&table)[N], T value) {
  for (const Named<T>& e : table) {
    if (e.value == value) return e;
  }
  return table[0];
}

template <class T, std::size_t N>
constexpr std::string_view name_of(const Named<T> (&table)[N], T value) {
  return entry_of(table, value).name;
}

template <class T, std::size_t N>
constexpr std::string_view title_of(const Named<T> (&table)[N], T value) {
  return entry_of(table, value).title;
}

// Every name of a table, in its order.
template <class T, std::size_t N>
std::vector<std::string> names_of(const Named<T> (&table)[N]) {
  std::vector<std::string> out;
  out.reserve(N);
  for (const Named<T>& e : table) out.emplace_back(e.name);
  return out;
}

// "a, b or c": the names for a help text or a message.
template <class T, std::size_t N>
std::string listed(const Named<T> (&table)[N]) {
  std::string out;
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) out += k + 1 == N ? " or " : ", ";
    out += table[k].name;
  }
  return out;
}

}  // namespace pcoa
