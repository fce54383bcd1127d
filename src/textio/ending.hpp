// The ways a run ends, the start of a run and the elapsed-time clock.
#pragma once

#include <csignal>
#include <string_view>

#include "platform/signals.hpp"
#include "platform/statuses.hpp"

namespace pcoa {

// Exit statuses.
inline constexpr int EXIT_NORMAL = STATUS_DONE;
inline constexpr int EXIT_SIGNAL = STATUS_INTERRUPTED;
inline constexpr int EXIT_STOP = STATUS_STOPPED;
inline constexpr int EXIT_FAILURE_REPORT = STATUS_REFUSED;

// The signals that end the run with status 1 (ENDING_SIGNALS): the
// interrupt from the console ("Interrupt") and every request to terminate
// ("Killed").

// Opens every closed standard descriptor on /dev/null, restores the default
// floating-point state, installs the signal handlers and connects the
// console streams.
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

// How a run ended: the exit status and, for a failure report, the place and
// message of its first line (for a stop, "STOP" and the stop's text).
struct RunEnd {
  int status;
  std::string_view place;
  std::string_view message;
};
// For drivers that run the text layer many times in one process (fuzzing,
// regression tests).  While a hook is set, every end of the run calls it
// after its messages and the closing of the files, in place of ending the
// process.  The hook must not return: it throws back into its driver, which
// then calls restart_run_for_testing().  The signal handlers always end the
// process.  A null hook, the default, ends the process.
using RunEndHook = void (*)(const RunEnd& end);
void set_run_end_hook_for_testing(RunEndHook hook);
// Returns the text layer to its state at the start of a run: no ending
// begun, every file stream closed, the console streams connected afresh.
void restart_run_for_testing();

// Whole seconds of the local day minus start, in single precision; a
// difference across local midnight is taken forward by one day.
float elapsed_seconds(float start);
// The same from a reading of the clock in seconds of the local day.
float seconds_since(float now, float start);

}  // namespace pcoa
