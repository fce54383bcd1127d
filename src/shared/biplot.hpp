// What a biplot draws of the variables beside an ordination: the
// strongest of them, and arrows scaled to the picture's window.
//
// A descriptor projected on the axes (variables.tsv's biplot scores) or a
// vector fitted to them (fit.tsv: its direction cosines times sqrt(r^2))
// is an arrow from the origin; a fitted factor is the centroids of its
// levels.  The arrows are multiplied by one factor that makes them fill a
// fixed share of the window: for each side of the window, its distance
// from the origin over the farthest reach of the arrows towards that side;
// the least of these ratios, times the share.
#pragma once

#include <cstddef>
#include <vector>

#include "shared/groups.hpp"

namespace pcoa {

// The share of the window the longest arrows fill.
inline constexpr double ARROW_FILL = 0.75;
// How many variables a biplot draws unless told.
inline constexpr int BIPLOT_COUNT = 10;

// The indices of the k largest strengths, largest first, ties in the
// order given; a strength that is not a number is never chosen.
std::vector<std::size_t> strongest(const std::vector<double>& strength, std::size_t k);

// The factor for the arrows (from the origin, in the window's units) in the
// window [x_lo, x_hi] x [y_lo, y_hi], which holds the origin.  A side that
// no arrow reaches towards puts no bound; 1 when no arrow has a length.
double arrow_multiplier(const std::vector<Point>& arrows, double x_lo, double x_hi, double y_lo,
                        double y_hi, double fill = ARROW_FILL);

}  // namespace pcoa
