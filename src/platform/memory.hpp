// How much memory a run may fill: the machine's, or less where the group of
// processes it runs in (a container, a batch job) has a limit of its own,
// past which the system ends the process instead of refusing an allocation.
#pragma once

#include <cstdint>

namespace pcoa {

// Bytes: the smaller of the machine's memory and the limit of the run's
// control group, where one is set and can be read.
std::uint64_t memory_available();

}  // namespace pcoa
