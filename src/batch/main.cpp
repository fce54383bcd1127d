// pcoa-batch: principal coordinate analysis of a labelled table, with the
// console program's listing and labelled full-precision results.
#include <cstdio>
#include <new>

#include "batch/failure.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"

int main(int argc, char** argv) {
  using namespace pcoa::batch;
  try {
    Config config;
    int status = STATUS_OK;
    if (!parse_options(argc, argv, config, status)) return status;
    return run(config);
  } catch (const Failure& f) {
    std::fprintf(stderr, "pcoa-batch: %s\n", f.message.c_str());
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fputs("pcoa-batch: out of memory; free memory or analyse fewer objects\n", stderr);
    return STATUS_INPUT;
  }
}
