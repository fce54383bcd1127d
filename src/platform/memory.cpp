#include "platform/memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace pcoa {

namespace {

// The number a control group's file holds; none for "max", a missing file
// or anything else.
std::uint64_t limit_in(const char* path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  try {
    return std::stoull(text);
  } catch (...) {
    return std::numeric_limits<std::uint64_t>::max();
  }
}

}  // namespace

std::uint64_t memory_available() {
  std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    most = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
  // The group's own view, as a container shows it: version 2, then 1.
  most = std::min(most, limit_in("/sys/fs/cgroup/memory.max"));
  most = std::min(most, limit_in("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
  return most;
}

}  // namespace pcoa
