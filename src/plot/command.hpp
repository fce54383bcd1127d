// One run of pcoa-plot: read the coordinates, draw, write.
#pragma once

#include <span>
#include <string_view>

namespace pcoa::plot {

// Runs the command line args (without the program name) and returns the
// exit status; every error is thrown as a Failure.
int run(std::span<const std::string_view> args);

}  // namespace pcoa::plot
