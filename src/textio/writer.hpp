// Output statements and the line shapes every listing, console and
// coordinates line is made of.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/matrix.hpp"
#include "textio/streams.hpp"

namespace pcoa {

// One item of a free-format output statement: a text (its whole stored
// length, trailing blanks included) or an integer.
struct ListItem {
  ListItem(const char* t) : text(t) {}         // NOLINT: items are written as literals
  ListItem(std::string_view t) : text(t) {}    // NOLINT
  ListItem(const std::string& t) : text(t) {}  // NOLINT
  ListItem(const FileName& name) : text(name.data(), name.size()) {}  // NOLINT
  ListItem(int v) : is_integer(true), value(v) {}                     // NOLINT
  ListItem(long long v) : is_integer(true), value(v) {}               // NOLINT

  bool is_integer = false;
  std::string_view text;
  long long value = 0;
};

// Free-format output statement: a blank opens every line, items follow one
// another, and an item that would reach column 80 starts a new line.  No
// items: an empty line.
void list_write(int unit, std::initializer_list<ListItem> items);
void list_write(int unit, std::span<const ListItem> items);
inline void empty_line(int unit) { list_write(unit, {}); }

// Items of a fixed-format layout.
struct LayoutItem {
  enum class Kind { blank, text, line_break, fixed, integer };
  Kind kind;
  std::string_view text{};
  int w = 0;
  int d = 0;
  int repeat = 1;
};
constexpr LayoutItem layout_blank() { return {LayoutItem::Kind::blank}; }
constexpr LayoutItem layout_text(std::string_view t) { return {LayoutItem::Kind::text, t}; }
constexpr LayoutItem layout_break() { return {LayoutItem::Kind::line_break}; }
constexpr LayoutItem layout_fixed(int w, int d, int repeat = 1) {
  return {LayoutItem::Kind::fixed, {}, w, d, repeat};
}
constexpr LayoutItem layout_integer(int w, int repeat = 1) {
  return {LayoutItem::Kind::integer, {}, w, 0, repeat};
}

// A value of a fixed-format statement.
struct FieldValue {
  FieldValue(double v) : real(v) {}                    // NOLINT
  FieldValue(int v) : is_integer(true), integer(v) {}  // NOLINT

  bool is_integer = false;
  double real = 0.0;
  long long integer = 0;
};

// Fixed-format output statement: the layout is worked through with the
// values in order, and starts again on a new line while values remain.
void fixed_write(int unit, std::span<const LayoutItem> layout, std::span<const FieldValue> values);

// Row statement: k values, stride apart, eight to a line in fields of width
// 10 with 5 decimals, each line opened by a blank; no values, an empty line.
void row_statement(int unit, const double* values, int k, std::ptrdiff_t stride = 1);
// Row i, columns 1 to m, of a matrix.
inline void matrix_row(int unit, MatrixView a, int i, int m) {
  row_statement(unit, &a(i, 1), m, a.ld);
}
// An empty line, the title as a text line, then rows 1 to r of a, each a
// row statement of m values.
void titled_matrix(int unit, std::string_view title, MatrixView a, int r, int m);

// A text followed by one number in a fixed field (and an optional text
// after it), optionally opened by an empty line.
void value_line(int unit, bool leading_break, std::string_view text, double value, int w, int d,
                std::string_view tail = {});

}  // namespace pcoa
