#include "core/workspace.hpp"

#include <new>

namespace pcoa {

namespace {

constexpr std::align_val_t CACHE_LINE{64};

template <typename T>
T* at(std::byte* storage, std::size_t offset) {
  return reinterpret_cast<T*>(storage + offset);
}

}  // namespace

void Workspace::Release::operator()(std::byte* p) const { ::operator delete[](p, CACHE_LINE); }

Workspace::Workspace(int order, int variables) : order_(order), variables_(variables) {
  const int ld = leading_dimension(order);
  owned_.reset(static_cast<std::byte*>(::operator new[](bytes(order, variables, ld), CACHE_LINE)));
  lay_out(owned_.get(), ld);
}

Workspace::Workspace(int order, int variables, int ld, std::byte* storage)
    : order_(order), variables_(variables) {
  lay_out(storage, ld);
}

void Workspace::set_threads(int threads) {
  if (threads == this->threads()) return;
  scratch.team = nullptr;
  team_.reset();
  if (threads > 1) team_ = std::make_unique<Team>(threads);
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
