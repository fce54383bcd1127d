// Writing the results: a folder made complete under a hidden name beside
// its place and renamed into it, so that a failed or interrupted run never
// leaves a folder that looks complete and never writes over one (with
// --replace, the old results stay whole until the new ones take their
// place in one step); and standard output, where a failed write is reported
// and leaves no partial line in a regular file.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/place.hpp"

namespace pcoa::batch {

using FileTexts = std::vector<std::pair<std::string, std::string>>;

// The files of a folder of results, in the order they are written;
// variables.tsv and fit.tsv only when asked for.
inline constexpr std::array<std::string_view, 7> RESULT_FILES = {
    "listing.txt",   "coordinates.tsv", "eigenvalues.tsv", "ordination.txt",
    "variables.tsv", "fit.tsv",         "summary.json"};

// The folder of results to be made, checked before any work is done: its
// parent must exist, and the name must be new or, with replace, a folder
// that holds nothing but pcoa-batch's results (fails with status 3).
class OutputFolder {
 public:
  OutputFolder(const std::string& given, bool replace);
  // Writes every file and puts the folder in place.  An interrupt seen
  // before that removes what was written and fails with status 1.
  void write(const FileTexts& files, const std::atomic<bool>& interrupt) const;

 private:
  std::string given_;
  bool replace_;
  Place place_;
};

// Writes text to standard output.  When its reader has gone, the run ends
// as a filter's does (quietly, by SIGPIPE).
void write_stdout(const std::string& text);

// Reads a whole file, or standard input for "-".
std::string read_file(const std::string& name, const std::atomic<bool>& interrupt);

}  // namespace pcoa::batch
