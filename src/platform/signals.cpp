/*
 * Turns the ending signals into one process-wide flag that the run polls, and lets the process die
 * of SIGPIPE on request.
 */
#include "platform/signals.hpp"

#include <unistd.h>

#include <cstdlib>

namespace pcoa {

namespace {

std::atomic<bool> seen{false};

extern "C" void on_ending_signal(int /*sig*/) { seen.store(true); }

}  // namespace

std::atomic<bool>& ending_signal_seen() { return seen; }

void catch_ending_signals() {
  for (int sig : ENDING_SIGNALS) {
    struct sigaction old {};
    // A null new action only reads the current one.
    if (kept_when_ignored(sig) && ::sigaction(sig, nullptr, &old) == 0 &&
        old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART
    ::sigaction(sig, &sa, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void end_as_closed_pipe() {
  // The default action has to come back first: while SIGPIPE is ignored, raising it does nothing.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
  ::raise(SIGPIPE);
  // Only where SIGPIPE cannot end the process (it is blocked for good).
  std::_Exit(128 + SIGPIPE);
}

}  // namespace pcoa
