#include "textio/fields.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace pcoa {

namespace {

void stars(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

void right_justify(char* out, const char* text, int length, int w) {
  std::memset(out, ' ', static_cast<std::size_t>(w - length));
  std::memcpy(out + (w - length), text, static_cast<std::size_t>(length));
}

}  // namespace

void fixed_field(char* out, double value, int w, int d) {
  if (!std::isfinite(value)) {
    stars(out, w);
    return;
  }
  // 309 digits before the point at most, d after it, a sign and a point.
  char text[400];
  std::to_chars_result r =
      std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, d);
  char* end = r.ptr;
  if (d == 0) *end++ = '.';  // the decimal point is always written
  char* first = text;
  if (*first == '-') {
    bool all_zero = true;
    for (char* p = first + 1; p != end; ++p) {
      if (*p >= '1' && *p <= '9') {
        all_zero = false;
        break;
      }
    }
    if (all_zero) ++first;
  }
  int length = static_cast<int>(end - first);
  if (length == w + 1) {
    // Drop the single zero before the point when that alone makes it fit.
    char* zero = first + (*first == '-' ? 1 : 0);
    if (zero[0] == '0' && zero[1] == '.') {
      std::memmove(zero, zero + 1, static_cast<std::size_t>(end - zero - 1));
      --end;
      --length;
    }
  }
  if (length > w) {
    stars(out, w);
    return;
  }
  right_justify(out, first, length, w);
}

void integer_field(char* out, long long value, int w) {
  char text[24];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  int length = static_cast<int>(r.ptr - text);
  if (length > w) {
    stars(out, w);
    return;
  }
  right_justify(out, text, length, w);
}

}  // namespace pcoa
