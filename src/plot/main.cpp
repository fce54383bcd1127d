// pcoa-plot: draws the principal coordinates written by pcoa as one SVG
// picture, a scatter of the objects on two axes and a scree plot.
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "plot/command.hpp"
#include "plot/failure.hpp"
#include "plot/options.hpp"

int main(int argc, char** argv) {
  using namespace pcoa::plot;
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
