// One run of pcoa-plot: read the coordinates, draw, write.
#pragma once

#include <span>
#include <string_view>

namespace pcoa::plot {

// Runs the command line args (without the program name) and returns the
// exit status; every error is thrown as a Failure.  stdout_closed: standard
// output was closed when the program started.
int run(std::span<const std::string_view> args, bool stdout_closed = false);

}  // namespace pcoa::plot
