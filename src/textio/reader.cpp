#include "textio/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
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
  int kept = 0;         // significant digits stored (at most 40)
  int significant = 0;  // significant digits seen
  bool any = false;     // any digit at all, leading zeros included
  long long scale = 0;  // power of ten applied to the stored digits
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

// Starting an item (docs/reading.md): true when it is to be scanned from the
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

// After an item (docs/reading.md): its separator.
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

// A plain number read where it lies in the stream's buffer: a sign, digits
// with a decimal point, an exponent after e or E, at most 40 significant
// digits, and the character after it buffered too.  With no digit dropped,
// its text as it stands is the decimal value that the scan by characters
// would convert, and goes to the conversion without a copy; the cursor
// moves once, to the character after it, which is left to be taken next.
// False, with nothing taken, for anything else: a repeat count, a null
// value, a D exponent or a sign alone before one, a failure, a text that
// may run on into the next buffer, a value beyond the range of a double.
// scan_number() reads those.
bool ListReader::scan_in_place(bool integer_item, double& value) {
  const Buffered b = buffered(unit_);
  const unsigned char* p = b.begin;
  const unsigned char* const end = b.end;
  auto at = [&] { return p != end ? int{*p} : END_OF_STREAM; };
  bool negative = false;
  if (at() == '+' || at() == '-') {
    negative = *p == '-';
    ++p;
  }
  const unsigned char* const text = p;
  auto digits = [&] {
    // Eight characters at a time while they are all digits.  Subtracting
    // '0' from every byte sets the top bit of a byte below '0', adding 0x46
    // that of a byte above '9' (0x3A + 0x46 = 0x80), and a byte of 0x80 or
    // more has it in one of the two; digits leave it clear in both, and no
    // borrow or carry starts below the lowest byte that is no digit.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t low = w - 0x3030303030303030ULL;
      const std::uint64_t high = w + 0x4646464646464646ULL;
      if (((low | high) & 0x8080808080808080ULL) != 0) break;
      p += 8;
    }
    while (p != end && is_digit(*p)) ++p;
  };
  digits();
  if (at() == '*') return false;
  const unsigned char* point = nullptr;
  if (at() == '.') {
    if (integer_item) return false;
    point = p++;
    digits();
  }
  const long long typed = (p - text) - (point != nullptr);  // digits typed
  if (typed == 0) return false;
  const unsigned char* mantissa_end = p;
  if (at() == 'e' || at() == 'E') {
    if (integer_item) return false;
    ++p;
    if (at() == '+' || at() == '-') ++p;
    if (!is_digit(at())) return false;
    long long exponent = 0;
    for (; p != end && is_digit(*p); ++p) {
      exponent = exponent * 10 + (*p - '0');
      if (exponent > MAX_EXPONENT) return false;
    }
  } else if (is_exponent_letter(at()) || at() == '+' || at() == '-') {
    return false;
  }
  if (p == end) return false;
  if (typed > MAX_SIGNIFICANT) {
    // Leading zeros do not count.
    long long significant = typed;
    for (const unsigned char* q = text; q != mantissa_end && (*q == '0' || *q == '.'); ++q) {
      if (*q == '0') --significant;
    }
    if (significant > MAX_SIGNIFICANT) return false;
  }
  double v = 0.0;
  const char* first = reinterpret_cast<const char*>(text);
  const char* last = reinterpret_cast<const char*>(p);
  std::from_chars_result r = std::from_chars(first, last, v);
  if (r.ec != std::errc{} || r.ptr != last) return false;
  take_buffered(unit_, p);
  value = negative ? -v : v;
  return true;
}

ListReader::Scanned ListReader::scan_number(bool integer_item) {
  Scanned out;
  if (scan_in_place(integer_item, out.real)) {
    out.has_value = true;
    return out;
  }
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
      if (is_separator(c)) return out;  // r null values
      continue;                         // the value itself follows the star (the end of the stream
                                        // there is a mantissa with no digit)
    }
    if (c == '.') {
      if (integer_item) bad_integer();
      c = fraction_digits(unit_, next_char(unit_), m);
    }
    if (!m.any) {
      bool null_value = c == ',' || c == '/' || (after_repeat && (is_blank(c) || c == '\n'));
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
    pending_is_text_ = false;
    pending_real_ = s.real;
  } else if (repeat_ == 0) {
    return false;
  }
  after_item();
  --repeat_;
  return pending_has_value_ && !pending_is_text_;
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
    pending_is_text_ = true;
  } else if (repeat_ == 0) {
    return;
  }
  after_item();
  if (pending_has_value_ && pending_is_text_) item = pending_text_;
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
