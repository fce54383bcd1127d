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

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
constexpr long long INT_POWERS_OF_TEN[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000LL};

// The decimal text of value with d decimals, as the standard fixed-point
// conversion writes it, when it can be settled from value * 10^d alone: the
// product is rounded once, so unless it lies within its own rounding error
// of a halfway point its nearest integer is that of the exact product.
// Returns the end of the text, or nullptr when the slow path must decide.
char* quick_fixed(char* text, double value, int d) {
  if (d < 1 || d > 10 || !(std::fabs(value) < 1e5)) return nullptr;
  double scaled = std::fabs(value) * POWERS_OF_TEN[d];
  double whole = std::floor(scaled);
  double fraction = scaled - whole;
  double error = scaled * 2.3e-16;
  if (std::fabs(fraction - 0.5) <= error) return nullptr;
  long long r = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);
  char* p = text;
  if (std::signbit(value)) *p++ = '-';
  p = std::to_chars(p, p + 24, r / INT_POWERS_OF_TEN[d]).ptr;
  *p++ = '.';
  long long f = r % INT_POWERS_OF_TEN[d];
  for (int k = d - 1; k >= 0; --k) {
    p[k] = static_cast<char>('0' + f % 10);
    f /= 10;
  }
  return p + d;
}

}  // namespace

void fixed_field(char* out, double value, int w, int d) {
  if (!std::isfinite(value)) {
    stars(out, w);
    return;
  }
  // 309 digits before the point at most, d after it, a sign and a point.
  char text[400];
  char* end = quick_fixed(text, value, d);
  if (end == nullptr) {
    end = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, d).ptr;
    if (d == 0) *end++ = '.';  // the decimal point is always written
  }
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
