// Rendering of numbers in fixed fields.
#pragma once

namespace pcoa {

// Writes exactly w characters to out: value with d decimals, rounded as the
// standard fixed-point conversion rounds, right-justified.  No minus sign
// when every digit shown is zero; a leading "0" before the point is dropped
// when that alone makes the text fit; w asterisks when it still does not fit,
// and for an infinity or an undefined value.
void fixed_field(char* out, double value, int w, int d);

// Writes exactly w characters: the integer right-justified, or w asterisks.
void integer_field(char* out, long long value, int w);

}  // namespace pcoa
