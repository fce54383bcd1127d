// pcoa-batch: principal coordinate analysis of a labelled table, with the
// console program's listing and labelled full-precision results.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "batch/failure.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"
#include "platform/standard_descriptors.hpp"

// Every outcome becomes an exit status here: what run returns, what parse_options set before it
// returned false, or what the handler that caught the exception gives. The handlers go from the
// particular to the general: bad_alloc and system_error derive from std::exception, so its handler
// would take them if it stood first, and their own messages would be lost.
int main(int argc, char** argv) {
  using namespace pcoa::batch;
  // A closed standard descriptor would be taken by the first file opened.
  const bool stdin_closed = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
  // Both states are read before the closed descriptors are opened, because fcntl would succeed on
  // them afterwards. run needs them to refuse "-" as input, or --stdout, on a stream that the
  // caller had closed.
  const bool stdout_closed = ::fcntl(STDOUT_FILENO, F_GETFD) == -1;
  if (int err = pcoa::open_closed_standard_descriptors(); err != 0) {
    std::fprintf(stderr, "pcoa-batch: cannot open /dev/null: %s\n", std::strerror(err));
    return STATUS_INPUT;
  }
  try {
    Config config;
    config.stdin_closed = stdin_closed;
    config.stdout_closed = stdout_closed;
    int status = STATUS_OK;
    if (!parse_options(argc, argv, config, status)) return status;
    return run(config);
  } catch (const Failure& f) {
    std::fprintf(stderr, "pcoa-batch: %s\n", f.message.c_str());
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fputs(
        "pcoa-batch: out of memory; nothing was written; free memory or analyse fewer "
        "objects\n",
        stderr);
    return STATUS_INPUT;
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "pcoa-batch: the system refused: %s; nothing was written\n", e.what());
    return STATUS_INPUT;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pcoa-batch: internal fault: %s; nothing was written; please report it\n",
                 e.what());
    return STATUS_INPUT;
  } catch (...) {
    std::fputs("pcoa-batch: internal fault; nothing was written; please report it\n", stderr);
    return STATUS_INPUT;
  }
}
