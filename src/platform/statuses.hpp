// The exit statuses of every program here (pcoa, pcoa-batch, pcoa-plot), and
// the one text that tells them, shown by every --help.
#pragma once

#include <string_view>

namespace pcoa {

inline constexpr int STATUS_DONE = 0;
// A signal ended the run: an interrupt, a hang-up or a request to terminate.
inline constexpr int STATUS_INTERRUPTED = 1;
// The analysis or the drawing could not finish on data that were read.
inline constexpr int STATUS_STOPPED = 2;
// Bad input, bad options, or a file that could not be written.
inline constexpr int STATUS_REFUSED = 3;

inline constexpr std::string_view STATUS_HELP =
    "Exit status: 0 done; 1 interrupted (Ctrl-C, a hang-up, a request to terminate); 2 the\n"
    "analysis or the drawing stopped; 3 bad input, bad options or a failed write.  When the\n"
    "reader of standard output leaves early (| head), the run ends quietly by the signal\n"
    "SIGPIPE, as every filter does (the shell shows 141); files already complete are kept.\n";

}  // namespace pcoa
