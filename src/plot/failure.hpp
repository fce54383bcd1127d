// How pcoa-plot ends with an error: every problem is thrown as a Failure
// carrying its exit status, and main alone reports it.
#pragma once

#include <string>

namespace pcoa::plot {

// Exit statuses.
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_USAGE = 1;   // the command line is wrong
inline constexpr int STATUS_INPUT = 2;   // an input file cannot be read or used
inline constexpr int STATUS_OUTPUT = 3;  // the picture cannot be written

struct Failure {
  int status;
  std::string message;
};

[[noreturn]] inline void fail(int status, std::string message) {
  throw Failure{status, std::move(message)};
}

}  // namespace pcoa::plot

namespace pcoa::plot {

// A remark on standard error that does not change the exit status.
void note(const std::string& message);

}  // namespace pcoa::plot
