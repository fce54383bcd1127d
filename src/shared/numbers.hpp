// Numbers in messages and result files: the shortest text that reads back
// as the same double.
#pragma once

#include <charconv>
#include <string>

namespace pcoa {

inline std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace pcoa
