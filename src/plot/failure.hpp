// How pcoa-plot ends with an error: every problem is thrown as a Failure
// carrying its exit status, and main alone reports it.
#pragma once

#include <string>

#include "platform/statuses.hpp"

namespace pcoa::plot {

// Exit statuses, those of every program here.
inline constexpr int STATUS_OK = STATUS_DONE;
inline constexpr int STATUS_USAGE = STATUS_REFUSED;       // the command line is wrong
inline constexpr int STATUS_INPUT = STATUS_REFUSED;       // an input file cannot be read
inline constexpr int STATUS_OUTPUT = STATUS_REFUSED;      // the picture cannot be written
inline constexpr int STATUS_UNDRAWABLE = STATUS_STOPPED;  // the data read hold nothing to draw

struct Failure {
  int status;
  std::string message;
  bool usage = false;  // the command line is wrong: the usage line follows the message
};

[[noreturn]] inline void fail(int status, std::string message) {
  throw Failure{status, std::move(message)};
}

}  // namespace pcoa::plot

namespace pcoa::plot {

// A remark on standard error that does not change the exit status.
void note(const std::string& message);

}  // namespace pcoa::plot
