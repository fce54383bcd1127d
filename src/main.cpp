// pcoa: principal coordinate analysis of a distance matrix, answered as a
// dialogue on the console.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/place.hpp"
#include "platform/statuses.hpp"
#include "run/driver.hpp"
#include "textio/ending.hpp"

#ifndef PCOA_VERSION
#define PCOA_VERSION "0"
#endif

namespace {

constexpr std::string_view USAGE =
    "Usage: pcoa\n"
    "Principal coordinate analysis of a square distance or similarity matrix, or of a\n"
    "raw table of objects by variables, with the Lingoes or Cailliez correction for\n"
    "negative eigenvalues.\n"
    "\n"
    "pcoa takes no arguments: it asks on the console, one answer to a line, where the\n"
    "results go (the screen or a new file), what the input is (a square matrix or raw\n"
    "data) and its file, how many objects and variables it holds, the transformation\n"
    "and the distance coefficient of raw data, the correction, and whether to save\n"
    "the coordinates in a new file.  The answers can come from a file:\n"
    "  pcoa < answers.txt\n"
    "\n"
    "For labelled tables (CSV, TSV, scikit-bio, PHYLIP) named on the command line,\n"
    "with results in a folder or on standard output, use pcoa-batch; to draw the\n"
    "coordinates, pcoa-plot.\n"
    "The manual: man pcoa (man ./man/pcoa.1 in the source tree).\n"
    "\n";

// Writes the text of --help or --version; the status of the run.
int show(const std::string& text) {
  const int err = pcoa::write_all(1, text);
  if (err == 0) return pcoa::STATUS_DONE;
  std::fprintf(stderr, "pcoa: standard output: %s\n", std::strerror(err));
  return pcoa::STATUS_REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
  // Only --help and --version are arguments; anything else leaves the
  // dialogue as it always was.
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      return show(std::string(USAGE) + std::string(pcoa::STATUS_HELP));
    }
    if (arg == "--version") return show(std::string("pcoa ") + PCOA_VERSION + "\n");
  }
  pcoa::start_run();
  pcoa::run_dialogue();
  pcoa::normal_end();
}
