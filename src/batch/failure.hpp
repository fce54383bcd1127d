// The one way a pcoa-batch run ends early: a Failure carries the exit status
// and the message, which main writes after "pcoa-batch: ".  Nothing below
// main prints an error or ends the process.
#pragma once

#include <string>

#include "platform/statuses.hpp"

namespace pcoa::batch {

inline constexpr int STATUS_OK = STATUS_DONE;
inline constexpr int STATUS_INPUT = STATUS_REFUSED;  // bad input, bad options, a failed write

struct Failure {
  int status;
  std::string message;
};

[[noreturn]] inline void fail(int status, std::string message) {
  throw Failure{status, std::move(message)};
}

// "FILE:LINE:COLUMN: what; what to do", the form of every message about a
// place in an input file.
inline std::string at(const std::string& file, int line, int column, const std::string& what) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
}

}  // namespace pcoa::batch
