// pcoa-plot: draws the principal coordinates written by pcoa as one SVG
// picture, a scatter of the objects on two axes and a scree plot.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/standard_descriptors.hpp"
#include "plot/command.hpp"
#include "plot/failure.hpp"
#include "plot/options.hpp"

int main(int argc, char** argv) {
  using namespace pcoa::plot;
  if (int err = pcoa::open_closed_standard_descriptors(); err != 0) {
    std::fprintf(stderr, "pcoa-plot: cannot open /dev/null: %s\n", std::strerror(err));
    return STATUS_OUTPUT;
  }
  // A file-size limit is then a failed write, reported, with the half-written
  // picture removed.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(args);
  } catch (const Failure& f) {
    std::fprintf(stderr, "pcoa-plot: %s\n", f.message.c_str());
    if (f.status == STATUS_USAGE) std::fputs(USAGE.data(), stderr);
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fputs("pcoa-plot: out of memory\n", stderr);
    return STATUS_INPUT;
  }
}
