#include "textio/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "textio/ending.hpp"

namespace pcoa {

namespace {

constexpr int MAX_SIGNIFICANT = 40;
constexpr long long MAX_EXPONENT = 99'999'999;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_separator(int c) { return is_blank(c) || c == '\n' || c == ',' || c == '/'; }
bool is_exponent_letter(int c) { return c == 'D' || c == 'E' || c == 'd' || c == 'e'; }

[[noreturn]] void end_of_input() { fail("list in", "end of file"); }
[[noreturn]] void bad_integer() { fail("invalid integer", "read unexpected character"); }
[[noreturn]] void bad_number() { fail("invalid number", "incomprehensible list input"); }
[[noreturn]] void bad_repeat() { fail("bad repetition count", "incomprehensible list input"); }
[[noreturn]] void bad_exponent() { fail("exponent field", "incomprehensible list input"); }

// The significant digits of a mantissa and the power of ten they are
// scaled by.
struct Digits {
  char text[MAX_SIGNIFICANT];
  int kept = 0;           // significant digits stored (at most 40)
  int significant = 0;    // significant digits seen
  bool any = false;       // any digit at all, leading zeros included
  long long scale = 0;    // power of ten applied to the stored digits
};

// Whole-part digits from c on; returns the first character after them.
int whole_digits(int unit, int c, Digits& m) {
  while (is_digit(c)) {
    m.any = true;
    if (c != '0' || m.significant > 0) {
      ++m.significant;
      if (m.kept < MAX_SIGNIFICANT) {
        m.text[m.kept++] = static_cast<char>(c);
      } else {
        ++m.scale;
      }
    }
    c = next_char(unit);
  }
  return c;
}

int fraction_digits(int unit, int c, Digits& m) {
  while (is_digit(c)) {
    m.any = true;
    if (c != '0' || m.significant > 0) {
      ++m.significant;
      if (m.kept < MAX_SIGNIFICANT) {
        m.text[m.kept++] = static_cast<char>(c);
        --m.scale;
      }
    } else {
      --m.scale;
    }
    c = next_char(unit);
  }
  return c;
}

// The nearest double to the digits times ten to the exponent.
double to_double(const Digits& m, long long exponent, bool negative) {
  if (m.kept == 0) return negative ? -0.0 : 0.0;
  // Up to 15 digits are a whole number below 2^53, and powers of ten up to
  // 10^22 are exact doubles: one multiplication or division of two exact
  // values is then the correctly rounded result.
  constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  long long power = exponent + m.scale;
  if (m.kept <= 15 && power >= -22 && power <= 22) {
    long long whole = 0;
    for (int i = 0; i < m.kept; ++i) whole = whole * 10 + (m.text[i] - '0');
    double v = static_cast<double>(whole);
    v = power >= 0 ? v * POWERS[power] : v / POWERS[-power];
    return negative ? -v : v;
  }
  char text[MAX_SIGNIFICANT + 32];
  std::memcpy(text, m.text, static_cast<std::size_t>(m.kept));
  char* p = text + m.kept;
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, exponent + m.scale).ptr;
  double value = 0.0;
  std::from_chars_result r = std::from_chars(text, p, value);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: an underflow becomes the nearest
    // double (zero or a subnormal), an overflow is no number.
    *p = '\0';
    value = std::strtod(text, nullptr);
    if (std::isinf(value)) bad_number();
  }
  return negative ? -value : value;
}

}  // namespace

struct ListReader::Scanned {
  bool has_value = false;
  long long repeat = 1;
  double real = 0.0;
};

ListReader::ListReader(int unit) : unit_(unit) { begin_read(unit); }

// Steps 1 to 3 of an item; true when the item is to be scanned from the
// stream, false when it is settled (slash, null value, pending repeat).
bool ListReader::start_item() {
  if (stopped_) return false;
  if (end_reached(unit_)) end_of_input();
  if (repeat_ > 0) return false;
  int c;
  do {
    c = next_char(unit_);
  } while (is_blank(c) || c == '\n');
  if (c == END_OF_STREAM) end_of_input();
  if (c == ',') return false;  // a null value: the item stays as it was
  if (c == '/') {
    stopped_ = true;
    return false;
  }
  push_back(unit_);
  return true;
}

// Step 5: the separator after an item.
void ListReader::after_item() {
  int c;
  do {
    c = next_char(unit_);
  } while (is_blank(c));
  if (!(c == ',' && repeat_ <= 1)) push_back(unit_);
}

long long ListReader::repeat_count(const char* digits, int significant, bool negative) {
  if (negative || significant == 0 || significant > MAX_SIGNIFICANT) bad_repeat();
  long long r = 0;
  for (int i = 0; i < significant && i < MAX_SIGNIFICANT; ++i) {
    if (r > (std::numeric_limits<long long>::max() - 9) / 10) {
      return std::numeric_limits<long long>::max();
    }
    r = r * 10 + (digits[i] - '0');
  }
  return r;
}

ListReader::Scanned ListReader::scan_number(bool integer_item) {
  Scanned out;
  bool after_repeat = false;
  for (;;) {
    Digits m;
    bool negative = false;
    int c = next_char(unit_);
    if (c == '+' || c == '-') {
      negative = c == '-';
      c = next_char(unit_);
    }
    c = whole_digits(unit_, c, m);
    if (c == '*' && m.any && !after_repeat) {
      out.repeat = repeat_count(m.text, m.significant, negative);
      after_repeat = true;
      c = next_char(unit_);
      push_back(unit_);
      if (is_separator(c) || c == END_OF_STREAM) return out;  // r null values
      continue;  // the value itself follows the star
    }
    if (c == '.') {
      if (integer_item) bad_integer();
      c = fraction_digits(unit_, next_char(unit_), m);
    }
    if (!m.any) {
      bool null_value = c == ',' || c == '/' ||
                        (after_repeat && (is_blank(c) || c == '\n' || c == END_OF_STREAM));
      if (!null_value) bad_number();
      push_back(unit_);
      return out;
    }
    long long exponent = 0;
    bool exponent_sign = false;
    if (is_exponent_letter(c)) {
      if (integer_item) bad_integer();
      c = next_char(unit_);
      if (c == '+' || c == '-') {
        exponent_sign = c == '-';
        c = next_char(unit_);
      }
      if (!is_digit(c)) bad_exponent();
    } else if (c == '+' || c == '-') {
      exponent_sign = c == '-';
      c = next_char(unit_);
      if (!is_digit(c)) bad_exponent();
    }
    while (is_digit(c)) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > MAX_EXPONENT) bad_exponent();
      c = next_char(unit_);
    }
    push_back(unit_);
    out.has_value = true;
    out.real = to_double(m, exponent_sign ? -exponent : exponent, negative);
    return out;
  }
}

// A delimited text after its opening quote; false at a quiet end.
bool ListReader::scan_delimited(int quote, FileName& out) {
  out.fill(' ');
  int kept = 0;
  auto keep = [&](int ch) {
    if (kept < NAME_LENGTH) out[kept++] = static_cast<char>(ch);
  };
  for (;;) {
    int c = next_char(unit_);
    if (c == END_OF_STREAM) return false;
    if (c == quote) {
      int n = next_char(unit_);
      if (n != quote) {
        push_back(unit_);
        return true;
      }
      keep(quote);
    } else if (c == '\n') {
      // A line end inside the text is dropped.
    } else if (c == '\\') {
      int n = next_char(unit_);
      if (n == '\n') {
        keep('\n');
      } else {
        push_back(unit_);
        keep('\\');
      }
    } else {
      keep(c);
    }
  }
}

// An undelimited text from c on, after the kept characters already in out.
void ListReader::scan_undelimited(int c, FileName& out, int kept) {
  while (!(is_separator(c) || c == END_OF_STREAM)) {
    if (kept < NAME_LENGTH) out[kept++] = static_cast<char>(c);
    c = next_char(unit_);
  }
  push_back(unit_);
}

ListReader::Scanned ListReader::scan_text(FileName& text) {
  Scanned out;
  text.fill(' ');
  int c = next_char(unit_);
  if (is_digit(c)) {
    // The digits as typed, for a text; apart, the significant ones, for a
    // repeat count, however many leading zeros stand before them.
    char digits[NAME_LENGTH];
    char counted[MAX_SIGNIFICANT];
    int kept = 0;
    int significant = 0;
    while (is_digit(c)) {
      if (kept < NAME_LENGTH) digits[kept++] = static_cast<char>(c);
      if (c != '0' || significant > 0) {
        if (significant < MAX_SIGNIFICANT) counted[significant] = static_cast<char>(c);
        ++significant;
      }
      c = next_char(unit_);
    }
    if (c == '*') {
      out.repeat = repeat_count(counted, significant, false);
      c = next_char(unit_);
      if (is_separator(c) || c == END_OF_STREAM) {
        push_back(unit_);
        return out;  // r null values
      }
    } else {
      std::memcpy(text.data(), digits, static_cast<std::size_t>(kept));
      if (is_separator(c) || c == END_OF_STREAM) {
        push_back(unit_);
      } else {
        scan_undelimited(c, text, kept);
      }
      out.has_value = true;
      return out;
    }
  }
  if (c == '\'' || c == '"') {
    if (!scan_delimited(c, text)) {
      stopped_ = true;  // the stream ended inside the text: a quiet end
      out.repeat = 0;
      return out;
    }
  } else {
    scan_undelimited(c, text, 0);
  }
  out.has_value = true;
  return out;
}

// One number item: settles it from the stream or from a pending repeat
// count; true when the item takes pending_real_.
bool ListReader::take_number(bool integer_item) {
  if (start_item()) {
    Scanned s = scan_number(integer_item);
    repeat_ = s.repeat;
    pending_has_value_ = s.has_value;
    pending_kind_ = integer_item ? Kind::integer : Kind::real;
    pending_real_ = s.real;
  } else if (repeat_ == 0) {
    return false;
  }
  after_item();
  --repeat_;
  return pending_has_value_ && pending_kind_ != Kind::text;
}

void ListReader::integer(int& item) {
  if (!take_number(true)) return;
  double v = std::trunc(pending_real_);
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) bad_integer();
  item = static_cast<int>(v);
}

void ListReader::real(double& item) {
  if (take_number(false)) item = pending_real_;
}

void ListReader::text(FileName& item) {
  if (start_item()) {
    Scanned s = scan_text(pending_text_);
    if (stopped_) return;
    repeat_ = s.repeat;
    pending_has_value_ = s.has_value;
    pending_kind_ = Kind::text;
  } else if (repeat_ == 0) {
    return;
  }
  after_item();
  if (pending_has_value_ && pending_kind_ == Kind::text) item = pending_text_;
  --repeat_;
}

void ListReader::finish() {
  int c;
  do {
    c = next_char(unit_);
  } while (c != '\n' && c != END_OF_STREAM);
}

int read_integer(int unit, int current) {
  ListReader r(unit);
  r.integer(current);
  r.finish();
  return current;
}

void read_name(int unit, FileName& name) {
  ListReader r(unit);
  r.text(name);
  r.finish();
}

}  // namespace pcoa
