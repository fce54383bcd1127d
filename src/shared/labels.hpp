// Labels as the result tables hold them, so that R's read.delim, read.csv
// and read.table, pandas' read_csv and scikit-bio read back exactly the
// label that was read.  A label that holds a quote, an apostrophe or a
// hash, or ends in a blank, is written between double quotes with each
// quote doubled (read.table takes ' for a quote and # for a comment);
// every other label is written as it is.  scikit-bio's ordination format
// has no quoting, so ordination.txt holds every label as it is.  What no
// form can carry is refused when it is read (label_fault).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace pcoa {

inline bool label_needs_quotes(std::string_view label) {
  return label.find_first_of("\"'#") != std::string_view::npos ||
         (!label.empty() && label.back() == ' ');
}

inline std::string quoted_label(std::string_view label) {
  if (!label_needs_quotes(label)) return std::string(label);
  std::string out = "\"";
  for (char c : label) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// A cell of a table written so: its quotes taken off and the doubled ones
// made single again.
inline std::string unquoted_label(std::string_view cell) {
  if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') return std::string(cell);
  std::string out;
  for (std::size_t k = 1; k + 1 < cell.size(); ++k) {
    out += cell[k];
    if (cell[k] == '"' && k + 2 < cell.size() && cell[k + 1] == '"') ++k;
  }
  return out;
}

namespace detail {

// The length of the UTF-8 character at the start of s and its code point;
// 0 when s does not begin with a valid one (overlong forms, surrogates and
// code points above U+10FFFF are not valid).
inline std::size_t utf8_character(std::string_view s, char32_t& code) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(0);
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
  if (n == 0 || n > s.size()) return 0;
  code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(k) & 0x3F);
  }
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// What Python's str.strip() takes off the start of a line.
inline bool python_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace detail

// Why no result table can hold the label as it is, or "" when every one
// can: an empty label, a line end, a tab or a NUL, text that is not UTF-8
// (pandas and scikit-bio refuse to read it), a first character that
// scikit-bio strips as a blank, or a word that R and pandas read as a
// missing value.
inline std::string label_fault(std::string_view label) {
  if (label.empty()) return "is empty";
  if (label.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos) {
    return "holds a tab, a line end or a NUL, which no table can hold";
  }
  char32_t first = 0;
  for (std::size_t k = 0; k < label.size();) {
    char32_t code = 0;
    const std::size_t n = detail::utf8_character(label.substr(k), code);
    if (n == 0) return "is not UTF-8 text; save the file as UTF-8";
    if (k == 0) first = code;
    k += n;
  }
  if (detail::python_space(first)) {
    return "begins with a blank, which scikit-bio's ordination.txt would drop";
  }
  // pandas' words for a missing value (None since pandas 2), and R's NA.
  static constexpr std::array<std::string_view, 18> missing = {
      "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
      "<NA>", "N/A",      "NA",  "NULL",    "NaN",      "n/a",  "nan",  "null",   "None"};
  if (std::find(missing.begin(), missing.end(), label) != missing.end()) {
    return "reads back as a missing value in R and pandas";
  }
  return {};
}

}  // namespace pcoa
