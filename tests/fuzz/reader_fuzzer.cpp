// Fuzz target for the free-format reader.  One input is a list of reads, each
// a list of items (integers, doubles, texts) with their values before the
// read, and the bytes of the stream they are read from.  Every outcome must
// be either the items filled and the read finished, or one of the named
// failures of a free-format read.  Each input is run twice, with the text
// layer restarted in between, and must give the same outcome both times.
//
// A failure report ends the process in the program; here the run-end hook
// throws it back into the target instead.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "textio/ending.hpp"
#include "textio/reader.hpp"
#include "textio/streams.hpp"

namespace {

struct Ended {
  int status;
  std::string place;
  std::string message;
};

[[noreturn]] void throw_end(const pcoa::RunEnd& end) {
  throw Ended{end.status, std::string(end.place), std::string(end.message)};
}

enum class Kind : std::uint8_t { integer, real, text };

struct Item {
  Kind kind;
  int i = 0;
  double d = 0.0;
  pcoa::FileName t = pcoa::blank_name();
};

struct Outcome {
  std::vector<std::vector<Item>> reads;  // the items after each read
  bool ended = false;
  Ended end{};
};

bool same(const Item& a, const Item& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::integer: return a.i == b.i;
    case Kind::real: return std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
    case Kind::text: return a.t == b.t;
  }
  return false;
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.ended != b.ended || a.reads.size() != b.reads.size()) return false;
  if (a.ended && (a.end.status != b.end.status || a.end.place != b.end.place ||
                  a.end.message != b.end.message)) {
    return false;
  }
  for (std::size_t r = 0; r < a.reads.size(); ++r) {
    if (a.reads[r].size() != b.reads[r].size()) return false;
    for (std::size_t k = 0; k < a.reads[r].size(); ++k) {
      if (!same(a.reads[r][k], b.reads[r][k])) return false;
    }
  }
  return true;
}

// The first lines of the failure reports that a free-format read may end
// with, on a stream held in memory.
bool named_failure(const Ended& e) {
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"list in", "end of file"},
      {"read start", "end of file"},
      {"invalid integer", "read unexpected character"},
      {"invalid number", "incomprehensible list input"},
      {"bad repetition count", "incomprehensible list input"},
      {"exponent field", "incomprehensible list input"},
  };
  if (e.status != pcoa::EXIT_FAILURE_REPORT) return false;
  for (const auto& [place, message] : named) {
    if (e.place == place && e.message == message) return true;
  }
  return false;
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "reader fuzzer: %s\n", what);
  std::abort();
}

int stream_fd = -1;
pcoa::FileName stream_name;

Outcome run_reads(const std::vector<std::vector<Item>>& reads, const std::uint8_t* bytes,
                  std::size_t size) {
  if (ftruncate(stream_fd, 0) != 0) fault("cannot empty the stream");
  if (size > 0 && pwrite(stream_fd, bytes, size, 0) != static_cast<ssize_t>(size)) {
    fault("cannot write the stream");
  }
  Outcome out;
  try {
    pcoa::open_existing_or_new(pcoa::UNIT_SQUARE_MATRIX, stream_name);
    for (const std::vector<Item>& items : reads) {
      out.reads.push_back(items);
      std::vector<Item>& got = out.reads.back();
      pcoa::ListReader r(pcoa::UNIT_SQUARE_MATRIX);
      for (Item& it : got) {
        switch (it.kind) {
          case Kind::integer: r.integer(it.i); break;
          case Kind::real: r.real(it.d); break;
          case Kind::text: r.text(it.t); break;
        }
      }
      r.finish();
    }
    pcoa::close_unit(pcoa::UNIT_SQUARE_MATRIX);
  } catch (const Ended& e) {
    out.ended = true;
    out.end = e;
  }
  pcoa::restart_run_for_testing();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The console connected as at the start of a run, but none of the run's
  // signal handlers: the fuzzer's own must see an abort.
  pcoa::set_run_end_hook_for_testing(throw_end);
  pcoa::restart_run_for_testing();
  stream_fd = memfd_create("pcoa-stream", 0);
  if (stream_fd < 0) fault("memfd_create failed");
  char name[64];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", stream_fd);
  stream_name = pcoa::make_name(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The reads and their items come from the end of the input, the stream is
  // the rest.
  std::vector<std::vector<Item>> reads(in.ConsumeIntegralInRange<int>(1, 4));
  for (std::vector<Item>& items : reads) {
    items.resize(in.ConsumeIntegralInRange<int>(0, 12));
    for (Item& it : items) {
      it.kind = static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, 2));
      // Values before the read, so that an item left as it was shows.
      it.i = in.ConsumeIntegral<std::int8_t>();
      it.d = it.i + 0.25;
      it.t = pcoa::make_name(it.i % 2 == 0 ? "before" : "");
    }
  }
  std::vector<std::uint8_t> stream = in.ConsumeRemainingBytes<std::uint8_t>();

  Outcome first = run_reads(reads, stream.data(), stream.size());
  if (first.ended && !named_failure(first.end)) {
    std::fprintf(stderr, "ended with status %d: %s: %s\n", first.end.status,
                 first.end.place.c_str(), first.end.message.c_str());
    fault("a read ended in a way no free-format read may end");
  }
  for (const std::vector<Item>& items : first.reads) {
    for (const Item& it : items) {
      // A double that is read is finite: an overflow is a failure.
      if (it.kind == Kind::real && !std::isfinite(it.d)) fault("a double item is not finite");
    }
  }
  Outcome second = run_reads(reads, stream.data(), stream.size());
  if (!same(first, second)) fault("the same input read twice gave two outcomes");
  return 0;
}
