// The signals that end a run, for the programs that finish their work
// before they end: a caught signal only raises a flag, and the run looks at
// it between its steps, removes what it has not finished and ends with
// status 1.
#pragma once

#include <atomic>
#include <csignal>

namespace pcoa {

// The interrupt from the console and every request to terminate.
inline constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                         SIGUSR1, SIGUSR2, SIGALRM};

// An interrupt, a hang-up or a quit that the caller asks to ignore (a job
// started in the background, nohup) stays ignored; every other ending
// signal ends the run all the same.
inline constexpr bool kept_when_ignored(int sig) {
  return sig == SIGINT || sig == SIGHUP || sig == SIGQUIT;
}

// Raised by the first ending signal that arrives.
std::atomic<bool>& ending_signal_seen();

// Catches every ending signal but one kept_when_ignored() that the caller
// ignores, without restarting a blocked read or write, so that it returns
// and the flag is seen.  A closed pipe and a
// file-size limit then show as failed writes (SIGPIPE and SIGXFSZ ignored).
void catch_ending_signals();

// Ends the process as a filter ends whose reader has gone: quietly, by
// SIGPIPE itself, so that the shell sees the same status as for any other
// program in the pipeline.  Call it when a write to standard output failed
// with EPIPE and everything else is finished.
[[noreturn]] void end_as_closed_pipe();

}  // namespace pcoa
