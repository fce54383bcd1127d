#include "textio/ending.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/standard_descriptors.hpp"
#include "textio/streams.hpp"

namespace pcoa {

namespace {

// Writes text to the error stream directly, unbuffered.
void error_text(const char* text, std::size_t length) noexcept {
  while (length > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void error_text(std::string_view text) noexcept { error_text(text.data(), text.size()); }

bool ending = false;
RunEndHook run_end_hook = nullptr;

// Every end of the run except the signal handlers' goes through here.
[[noreturn]] void terminate_process(int status, std::string_view place = {},
                                    std::string_view message = {}) {
  if (run_end_hook != nullptr) run_end_hook(RunEnd{status, place, message});
  std::_Exit(status);
}

// The four or three lines of the failure report.
void write_report(std::string_view place, std::string_view message, const TransferState& s) {
  char line[512];
  int n = std::snprintf(line, sizeof line, "%.*s: %.*s\n", static_cast<int>(place.size()),
                        place.data(), static_cast<int>(message.size()), message.data());
  error_text(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  if (s.named) {
    n = std::snprintf(line, sizeof line, "apparent state: unit %d named %.*s\n", s.unit,
                      static_cast<int>(s.name.size()), s.name.data());
  } else {
    n = std::snprintf(line, sizeof line, "apparent state: unit %d (unnamed)\n", s.unit);
  }
  error_text(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  if (s.list_marker) error_text("last format: list io\n");
  error_text(s.reading ? "lately reading sequential formatted external IO\n"
                       : "lately writing sequential formatted external IO\n");
}

// A write or close error met while a run ends otherwise normally becomes a
// failure report of its own: a file whose lines did not reach it is never
// reported as written.
[[noreturn]] void report_close_error(const CloseError& e) {
  TransferState s = transfer_state();
  s.unit = e.unit;
  s.reading = false;
  s.named = e.named;
  s.name = e.name;
  const char* message = std::strerror(e.error);
  write_report(e.place, message, s);
  close_all();
  terminate_process(EXIT_FAILURE_REPORT, e.place, message);
}

[[noreturn]] void finish(int status, std::string_view stop_text = {}) {
  CloseError e = close_all();
  if (e.unit >= 0) report_close_error(e);
  terminate_process(status, stop_text.empty() ? "" : "STOP", stop_text);
}

// A signal may still end the run while it ends otherwise (a report that
// waits for a blocked console, say): the table changes it reads are
// guarded one by one.
void begin_ending() {
  if (ending) {
    // A second failure while the files are being closed ends the run at once.
    terminate_process(EXIT_FAILURE_REPORT);
  }
  ending = true;
}

// The whole ending of a signal happens here, whatever the main flow was
// doing, even inside a write that waits for a blocked console: the handler
// never returns to it.
extern "C" void on_signal(int sig) {
  std::string_view line = "Killed\n";
  int status = EXIT_SIGNAL;
  switch (sig) {
    case SIGINT: line = "Interrupt\n"; break;
    case SIGFPE:
      line = "Floating Exception\n";
      status = EXIT_FAILURE_REPORT;
      break;
    case SIGABRT:
      line = "IOT Trap\n";
      status = EXIT_FAILURE_REPORT;
      break;
    default: break;
  }
  emergency_close(line);
  _exit(status);
}

// Every signal is held while the handler runs.  No SA_RESTART: nothing is
// taken up again after the handler, which ends the process.
void install(int sig, bool keep_ignored) {
  struct sigaction old {};
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void start_run() {
  if (int err = open_closed_standard_descriptors(); err != 0) {
    // Nothing can be opened safely; standard error, if open, says why.
    char line[256];
    int n = std::snprintf(line, sizeof line, "open: /dev/null: %s\n", std::strerror(err));
    error_text(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
    std::_Exit(EXIT_FAILURE_REPORT);
  }
  std::fesetenv(FE_DFL_ENV);
  for (int sig : ENDING_SIGNALS) install(sig, kept_when_ignored(sig));
  install(SIGFPE, false);
  install(SIGABRT, false);
  // A full pipe or a file-size limit shows as a failed write, reported and
  // with every other file closed, not as a silent death.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  connect_console();
}

void normal_end() {
  begin_ending();
  finish(EXIT_NORMAL);
}

void stop(std::string_view text) {
  begin_ending();
  CloseError e = flush_console_quietly();
  char line[256];
  int n = std::snprintf(line, sizeof line, "STOP %.*s statement executed\n",
                        static_cast<int>(text.size()), text.data());
  error_text(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  if (e.unit >= 0) report_close_error(e);
  finish(EXIT_STOP, text);
}

void fail(std::string_view place, std::string_view message) {
  begin_ending();
  flush_console_quietly();
  write_report(place, message, transfer_state());
  close_all();
  terminate_process(EXIT_FAILURE_REPORT, place, message);
}

void fail_system(std::string_view place, int error) { fail(place, std::strerror(error)); }

void set_run_end_hook_for_testing(RunEndHook hook) { run_end_hook = hook; }

void restart_run_for_testing() {
  ending = false;
  reset_streams_for_testing();
}

float elapsed_seconds(float start) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return seconds_since(static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec),
                       start);
}

float seconds_since(float now, float start) {
  float elapsed = now - start;
  // A run that crosses local midnight has gone on, not back.
  if (elapsed < 0.0f) elapsed += 86400.0f;
  return elapsed;
}

}  // namespace pcoa
