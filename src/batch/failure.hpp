// The one way a pcoa-batch run ends early: a Failure carries the exit status
// and the message, which main writes after "pcoa-batch: ".  Nothing below
// main prints an error or ends the process.
#pragma once

#include <string>

namespace pcoa::batch {

inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_INTERRUPTED = 1;
inline constexpr int STATUS_STOPPED = 2;  // the analysis could not finish
inline constexpr int STATUS_INPUT = 3;    // bad input, bad options, a file that cannot be written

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
