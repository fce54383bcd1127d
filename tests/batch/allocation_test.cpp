// pcoa-batch's observers allocate nothing while an analysis runs: the
// console's listing written through the text layer onto its file,
// with every intermediate matrix, and the progress line alone.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "batch/listing.hpp"
#include "core/workspace.hpp"
#include "ordination/analysis.hpp"
#include "support/allocations.hpp"
#include "support/counts.hpp"

namespace {

// The two analysis tests share one pattern: fill a workspace of N objects, build the observer,
// then count the allocations made between start and stop around pcoa::analyse alone. Set-up,
// assertions and the reading back of the listing stay outside the count. The first test shows that
// the counter does see an allocation, without which a count of 0 would prove nothing.
constexpr int N = 60;

void fill(pcoa::Workspace& ws) {
  const std::vector<double> y = pcoa_test::sparse_counts(N, 20, 99, 0.5, 30.0, 2);
  const std::vector<double> d = pcoa_test::bray_curtis(y, N, 20);
  // d counts from 0 and runs down the columns, ws.d counts from 1: (2, 3) takes d[1 + 60 * 2] =
  // d[121].
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= N; ++j)
      ws.d(i, j) = d[static_cast<std::size_t>(i - 1) + N * static_cast<std::size_t>(j - 1)];
}

TEST(Allocation, TheCountSeesAnAllocation) {
  EXPECT_EQ(pcoa_test::allocations_during([] { std::vector<int> seen(3); }), 1);
}

TEST(Allocation, NoneWhileTheListingIsWritten) {
  pcoa::Workspace ws(N, N);
  fill(ws);
  const int file = memfd_create("listing", MFD_CLOEXEC);
  ASSERT_GE(file, 0);
  std::optional<pcoa::batch::ListingStream> listing;
  // The stream gets a duplicate, so that file is still the test's own to read from after
  // listing.reset().
  listing.emplace(dup(file), false);
  pcoa::batch::Progress progress(true, -1);  // shown, onto no descriptor
  pcoa::batch::BatchListing observer(listing->unit(), progress);
  pcoa_test::start_counting_allocations();
  const pcoa::Analysis a = pcoa::analyse(ws, N, {pcoa::Method::cailliez, true}, observer);
  // Stopped before the first assertion, so that nothing gtest allocates is counted.
  const long allocations = pcoa_test::stop_counting_allocations();
  ASSERT_EQ(a.status, pcoa::Status::done);
  ASSERT_EQ(a.passes, 2);
  EXPECT_EQ(allocations, 0);
  listing->finish();
  listing.reset();
  std::string text(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
  ASSERT_EQ(pread(file, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  close(file);
  // Both titles must be in the file: a listing that wrote nothing would also count 0 allocations.
  EXPECT_NE(text.find("Special matrix (2px2p)"), std::string::npos);
  EXPECT_NE(text.find("*** Results of PcoA on corrected distance matrix ***"), std::string::npos);
}

TEST(Allocation, NoneWithTheProgressLineAlone) {
  pcoa::Workspace ws(N, N);
  fill(ws);
  pcoa::batch::Progress progress(true, -1);
  pcoa::batch::ProgressOnly observer(progress);
  pcoa_test::start_counting_allocations();
  const pcoa::Analysis a = pcoa::analyse(ws, N, {pcoa::Method::lingoes, false}, observer);
  const long allocations = pcoa_test::stop_counting_allocations();
  ASSERT_EQ(a.status, pcoa::Status::done);
  EXPECT_EQ(allocations, 0);
}

}  // namespace
