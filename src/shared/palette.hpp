// The colours of every picture: a palette for groups, told apart by
// readers with any common colour-vision deficiency, and a continuous scale
// for numbers, even to the eye from dark violet to yellow and readable in
// grey.
#pragma once

#include <string>

namespace pcoa {

inline constexpr const char* GROUP_COLOURS[] = {"#0072B2", "#E69F00", "#009E73", "#CC79A7",
                                                "#56B4E9", "#D55E00", "#F0E442", "#000000"};
inline constexpr int GROUP_COLOUR_COUNT = 8;
// The colour of a missing value.
inline constexpr const char* MISSING_COLOUR = "#AAAAAA";

// The continuous scale's stops (red, green, blue from 0 to 255), evenly
// spaced from 0 to 1.
inline constexpr int GRADIENT_STOPS = 10;
inline constexpr double GRADIENT[GRADIENT_STOPS][3] = {
    {68, 1, 84},    {72, 40, 120},  {62, 74, 137},  {49, 104, 142}, {38, 130, 142},
    {31, 158, 137}, {53, 183, 121}, {109, 205, 89}, {180, 222, 44}, {253, 231, 37}};

// The colour of t in [0, 1] on that scale, as "#RRGGBB"; NaN counts as 0.
std::string gradient_colour(double t);

}  // namespace pcoa
