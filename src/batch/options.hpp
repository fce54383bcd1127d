// The command line of pcoa-batch, parsed by CLI11 into a Config.
#pragma once

#include "batch/run.hpp"

namespace pcoa::batch {

// Parses the arguments.  Returns false when the run is over already
// (--help, --version) with status set; throws a Failure for bad options.
bool parse_options(int argc, char** argv, Config& config, int& status);

}  // namespace pcoa::batch
