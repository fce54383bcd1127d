// Reading the input files whole and writing the picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pcoa::plot {

// The whole content of a file; a Failure (input error) when it cannot be
// read.
std::string read_file(const std::string& path);

// Line i of the labels text labels object i.  There must be a line for
// every object; lines after the last object must be empty.  Throws a
// Failure (input error) otherwise.
std::vector<std::string> parse_labels(std::string_view name, std::string_view text, int objects);

// Creates path, which must not exist, and writes content to it.  Anything
// that exists under that name is left untouched; a file this call created
// and could not fill is removed again.  Failures are output errors.
void write_new_file(const std::string& path, std::string_view content);

// Writes content to standard output; a Failure (output error) when that
// fails.
void write_standard_output(std::string_view content);

}  // namespace pcoa::plot
