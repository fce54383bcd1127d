// The standard descriptors made safe before a program opens anything: one
// that is closed would be taken by the first file opened, which would then
// receive the console's or the error stream's lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pcoa {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (for
// reading on 0, for writing on 1 and 2).  Returns 0, or the error number
// when /dev/null cannot be opened.
inline int open_closed_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got < 0) return errno;
    // The lowest free number, which is fd, as the ones below are open.
    if (got != fd) {
      int moved = ::dup2(got, fd);
      int err = errno;
      ::close(got);
      if (moved < 0) return err;
    }
  }
  return 0;
}

}  // namespace pcoa
