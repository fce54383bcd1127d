// pcoa-plot: draws the principal coordinates written by pcoa as one SVG
// picture, a scatter of the objects on two axes and a scree plot.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "platform/signals.hpp"
#include "platform/standard_descriptors.hpp"
#include "plot/command.hpp"
#include "plot/failure.hpp"
#include "plot/options.hpp"

int main(int argc, char** argv) {
  using namespace pcoa::plot;
  const bool stdout_closed = ::fcntl(STDOUT_FILENO, F_GETFD) == -1;
  if (int err = pcoa::open_closed_standard_descriptors(); err != 0) {
    std::fprintf(stderr, "pcoa-plot: cannot open /dev/null: %s\n", std::strerror(err));
    return STATUS_OUTPUT;
  }
  // A signal, a file-size limit or a closed pipe ends the run only once the
  // picture is whole or removed.
  pcoa::catch_ending_signals();
  try {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(args, stdout_closed);
  } catch (const Failure& f) {
    std::fprintf(stderr, "pcoa-plot: %s\n", f.message.c_str());
    if (f.usage) std::fputs(USAGE.data(), stderr);
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fputs("pcoa-plot: out of memory\n", stderr);
    return STATUS_INPUT;
  } catch (const std::exception& e) {
    // What no check foresaw is reported, never an abort.
    std::fprintf(stderr, "pcoa-plot: %s\n", e.what());
    return STATUS_INPUT;
  } catch (...) {
    std::fputs("pcoa-plot: an unexpected failure\n", stderr);
    return STATUS_INPUT;
  }
}
