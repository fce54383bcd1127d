#include "core/workspace.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pcoa {

namespace {

constexpr std::align_val_t CACHE_LINE{64};

// A workspace of at least one large page starts on one, and the system is
// asked to back its whole large pages with large pages, where it does so on
// request: the kernels pass along rows of column-ordered matrices, an
// element of every column, and with small pages each column of a large
// matrix is a page of its own, more pages than the processor keeps the
// translations of (bench/README.md).  The advice changes no result; where
// it is not taken the pages stay small.
constexpr std::size_t LARGE_PAGE = std::size_t{2} * 1024 * 1024;

std::align_val_t alignment_for(std::size_t bytes) {
  return bytes >= LARGE_PAGE ? std::align_val_t{LARGE_PAGE} : CACHE_LINE;
}

void advise_large_pages([[maybe_unused]] std::byte* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= LARGE_PAGE) ::madvise(p, bytes / LARGE_PAGE * LARGE_PAGE, MADV_HUGEPAGE);
#endif
}

template <typename T>
T* at(std::byte* storage, std::size_t offset) {
  return reinterpret_cast<T*>(storage + offset);
}

}  // namespace

void Workspace::Release::operator()(std::byte* p) const { ::operator delete[](p, alignment); }

Workspace::Workspace(int order, int variables) : order_(order), variables_(variables) {
  const int ld = leading_dimension(order);
  const std::size_t size = bytes(order, variables, ld);
  const std::align_val_t alignment = alignment_for(size);
  owned_ = std::unique_ptr<std::byte, Release>(
      static_cast<std::byte*>(::operator new[](size, alignment)), Release{alignment});
  advise_large_pages(owned_.get(), size);
  lay_out(owned_.get(), ld);
}

Workspace::Workspace(int order, int variables, int ld, std::byte* storage)
    : order_(order), variables_(variables) {
  lay_out(storage, ld);
}

void Workspace::lend(Team* team) {
  scratch.team = nullptr;
  team_.reset();
  scratch.team = team != nullptr && team->size() > 1 ? team : nullptr;
}

void Workspace::set_threads(int threads) {
  if (threads == this->threads()) return;
  scratch.team = nullptr;
  team_.reset();
  if (threads > 1) team_ = std::make_unique<Team>(threads);
  if (team_ != nullptr && team_->size() == 1) team_.reset();
  scratch.team = team_.get();
}

void Workspace::lay_out(std::byte* storage, int ld) {
  const Layout p = layout(order_, variables_, ld);
  const std::size_t vector = line(static_cast<std::size_t>(ld) * sizeof(double));
  d = MatrixView{at<double>(storage, p.d), ld};
  alpha = MatrixView{at<double>(storage, p.alpha), ld};
  delta1 = MatrixView{at<double>(storage, p.delta1), ld};
  special = MatrixView{at<double>(storage, p.delta1), 2 * ld};
  VectorView* const vectors[] = {&eigval, &first_eigval, &offdiag, &colmean, &row, &rowsum};
  for (std::size_t k = 0; k < std::size(vectors); ++k) {
    *vectors[k] = VectorView{at<double>(storage, p.vectors + k * vector)};
  }
  colsum = VectorView{at<double>(storage, p.colsum)};
  wr = VectorView{at<double>(storage, p.wr)};
  wi = VectorView{at<double>(storage, p.wi)};
  permutation = at<int>(storage, p.permutation);
  scratch = Scratch{storage + p.scratch, scratch_bytes(order_)};
}

}  // namespace pcoa
