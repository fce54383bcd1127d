// Reading the input files whole and writing the picture.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/place.hpp"

#ifndef PCOA_MAX_OBJECTS
#define PCOA_MAX_OBJECTS 400
#endif

namespace pcoa::plot {

// The most read_file takes from one file: the largest coordinates file of
// the build's capacity (an object of N axes on ceil(N/8) lines of 81
// characters and a line end of up to two), and never less than 64 MiB.
inline constexpr std::size_t largest_coordinates_file(std::size_t objects) {
  return objects * ((objects + 7) / 8) * 83;
}
inline constexpr std::size_t READ_LIMIT = largest_coordinates_file(PCOA_MAX_OBJECTS) >
                                                  (std::size_t{64} << 20)
                                              ? largest_coordinates_file(PCOA_MAX_OBJECTS)
                                              : std::size_t{64} << 20;

// The whole content of a file; a Failure (input error) when it cannot be
// read or holds more than READ_LIMIT bytes (an endless device, say).
std::string read_file(const std::string& path);

// Line i of the labels text labels object i.  There must be a line for
// every object; lines after the last object must be empty.  Throws a
// Failure (input error) otherwise.
std::vector<std::string> parse_labels(std::string_view name, std::string_view text, int objects);

// The file the picture goes to, checked before anything is read: the
// folder that is to hold it must exist, and the name must be new or, with
// replace, a file.  The picture is written complete under a hidden name
// beside it, then renamed into place, so that the name holds the old
// picture or the whole new one, never a part; anything of that name is
// left untouched without replace.  Failures are output errors; an ending
// signal seen before the rename removes the hidden file and ends with
// status 1.
class OutputFile {
 public:
  OutputFile(const std::string& path, bool replace);
  void write(std::string_view content) const;

 private:
  std::string path_;
  bool replace_;
  Place place_;
};

// Writes content to standard output; a Failure (output error) when that
// fails.  When its reader has gone, the run ends as a filter's does
// (quietly, by SIGPIPE).
void write_standard_output(std::string_view content);

}  // namespace pcoa::plot
