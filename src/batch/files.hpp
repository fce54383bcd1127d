// Writing the results: a new folder made complete under a temporary name
// beside it and renamed into place, so that a failed or interrupted run
// never leaves a folder that looks complete and never writes over one; and
// standard output, where a failed write is reported and leaves no partial
// line in a regular file.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace pcoa::batch {

using FileTexts = std::vector<std::pair<std::string, std::string>>;

// Fails (status 3) when something of that name exists or its parent folder
// does not, before any work is done.
void check_new_folder(const std::string& given);

// Writes every file into the new folder given.  An interrupt seen before the
// rename removes what was written and fails with status 1.
void write_folder(const std::string& given, const FileTexts& files,
                  const std::atomic<bool>& interrupt);

// Writes text to standard output.
void write_stdout(const std::string& text);

// Reads a whole file, or standard input for "-".
std::string read_file(const std::string& name, const std::atomic<bool>& interrupt);

}  // namespace pcoa::batch
