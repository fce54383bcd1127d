/*
 * Assembles output lines in a fixed buffer on the stack and passes every finished line to the
 * stream with put_line. list_write wraps its items at a column limit, while fixed_write walks a
 * layout and takes values as numeric fields come up. Titles and single values go through these
 * two, and row_statement formats matrix rows straight into the buffer. A statement first calls
 * begin_write on its unit; list_write then sets the list marker, and the other two clear it after
 * their last line.
 */
#include "textio/writer.hpp"

#include <charconv>
#include <cstring>

#include "textio/fields.hpp"

namespace pcoa {

namespace {

constexpr int LINE_LIMIT = 80;

// One line being assembled; handed to the stream whole.
struct Line {
  char text[512];
  std::size_t length = 0;

  // Clips to the room left and drops the rest silently: at length 500 a text of 20 keeps 12.
  // Keeping length at or below 512 is what stops the subtraction from wrapping.
  void add(const char* s, std::size_t n) {
    if (length + n > sizeof text) n = sizeof text - length;
    std::memcpy(text + length, s, n);
    length += n;
  }
  void add(char c) { add(&c, 1); }
  void add_blanks(int n) {
    for (int i = 0; i < n; ++i) add(' ');
  }
  void end(int unit) {
    put_line(unit, text, length);
    length = 0;
  }
};

}  // namespace

void list_write(int unit, std::initializer_list<ListItem> items) {
  list_write(unit, std::span<const ListItem>(items.begin(), items.size()));
}

void list_write(int unit, std::span<const ListItem> items) {
  begin_write(unit);
  set_list_marker(true);
  Line line;
  for (const ListItem& item : items) {
    std::size_t p = line.length;
    if (item.is_integer) {
      char digits[24];
      char* end = std::to_chars(digits, digits + sizeof digits, item.value).ptr;
      // The sign is left out of the wrapping test: at p = 70, -123456789 counts 9, stays on the
      // line and ends it at column 81.
      const char* first = digits[0] == '-' ? digits + 1 : digits;
      std::size_t k = static_cast<std::size_t>(end - first);
      if (p > 0 && p + k >= LINE_LIMIT) line.end(unit);
      line.add(' ');
      line.add(digits, static_cast<std::size_t>(end - digits));
    } else {
      std::size_t n = item.text.size();
      if (p > 0 && p + n >= LINE_LIMIT) line.end(unit);
      if (line.length == 0) line.add(' ');
      line.add(item.text.data(), n);
    }
  }
  line.end(unit);
}

void fixed_write(int unit, std::span<const LayoutItem> layout, std::span<const FieldValue> values) {
  begin_write(unit);
  Line line;
  // Blanks are held here until a text or field follows, so those before a line end are dropped.
  int shift = 0;
  std::size_t next = 0;  // next value
  std::size_t pos = 0;   // position in the layout
  for (;;) {
    // Only a numeric field uses up values, so a layout given values needs one, or this loop would
    // not end.
    if (pos == layout.size()) {
      line.end(unit);
      shift = 0;
      if (next == values.size()) break;
      pos = 0;
      continue;
    }
    const LayoutItem& item = layout[pos++];
    switch (item.kind) {
      case LayoutItem::Kind::blank: ++shift; break;
      case LayoutItem::Kind::text:
        line.add_blanks(shift);
        shift = 0;
        line.add(item.text.data(), item.text.size());
        break;
      case LayoutItem::Kind::line_break:
        line.end(unit);
        shift = 0;
        break;
      case LayoutItem::Kind::fixed:
      case LayoutItem::Kind::integer:
        for (int use = 0; use < item.repeat; ++use) {
          // Values ran out inside the layout: texts before this field are already on the line,
          // those after it are not written.
          if (next == values.size()) {
            line.end(unit);
            set_list_marker(false);
            return;
          }
          const FieldValue& v = values[next++];
          line.add_blanks(shift);
          shift = 0;
          char field[400];
          int w = item.w < static_cast<int>(sizeof field) ? item.w : static_cast<int>(sizeof field);
          if (item.kind == LayoutItem::Kind::fixed) {
            fixed_field(field, v.is_integer ? static_cast<double>(v.integer) : v.real, w, item.d);
          } else {
            integer_field(field, v.is_integer ? v.integer : static_cast<long long>(v.real), w);
          }
          line.add(field, static_cast<std::size_t>(w));
        }
        break;
    }
  }
  set_list_marker(false);
}

void row_statement(int unit, const double* values, int k, std::ptrdiff_t stride) {
  begin_write(unit);
  Line line;
  if (k <= 0) line.end(unit);
  for (int j = 0; j < k; j += 8) {
    line.add(' ');
    int last = j + 8 < k ? j + 8 : k;
    for (int i = j; i < last; ++i) {
      // Written past add and its clipping; one blank and eight fields of 10 take 81 of the 512
      // characters.
      fixed_field(line.text + line.length, values[i * stride], 10, 5);
      line.length += 10;
    }
    line.end(unit);
  }
  set_list_marker(false);
}

void titled_matrix(int unit, std::string_view title, MatrixView a, int r, int m) {
  empty_line(unit);
  list_write(unit, {title});
  for (int i = 1; i <= r; ++i) matrix_row(unit, a, i, m);
}

void value_line(int unit, bool leading_break, std::string_view text, double value, int w, int d,
                std::string_view tail) {
  LayoutItem with_break[] = {layout_break(), layout_text(text), layout_fixed(w, d),
                             layout_text(tail)};
  std::span<const LayoutItem> layout(with_break);
  if (!leading_break) layout = layout.subspan(1);
  if (tail.empty()) layout = layout.first(layout.size() - 1);
  FieldValue v[] = {value};
  fixed_write(unit, layout, v);
}

}  // namespace pcoa
