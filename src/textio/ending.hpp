// The ways a run ends, the start of a run and the elapsed-time clock.
#pragma once

#include <string_view>

namespace pcoa {

// Exit statuses.
inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_SIGNAL = 1;
inline constexpr int EXIT_STOP = 2;
inline constexpr int EXIT_FAILURE_REPORT = 3;

// Restores the default floating-point state, installs the signal handlers
// and connects the console streams.
void start_run();

// Ends the run normally: closes every open file, status 0.
[[noreturn]] void normal_end();
// Ends the run with "STOP <text> statement executed" on the error stream.
[[noreturn]] void stop(std::string_view text);
// Ends the run with the failure report "<place>: <message>" and its state
// lines for the stream in use.
[[noreturn]] void fail(std::string_view place, std::string_view message);
// The same with the system's description of an error number as message.
[[noreturn]] void fail_system(std::string_view place, int error);

// Whole seconds of the local day minus start, in single precision; a
// difference across local midnight is taken forward by one day.
float elapsed_seconds(float start);
// The same from a reading of the clock in seconds of the local day.
float seconds_since(float now, float start);

}  // namespace pcoa
