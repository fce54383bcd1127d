// Counting every allocation the process makes through operator new while a
// piece of code runs: a test executable that links allocations.cpp replaces
// the global allocation functions with counting ones.
#pragma once

namespace pcoa_test {

// The number of allocations that work makes.
template <class F>
long allocations_during(F&& work);

void start_counting_allocations();
long stop_counting_allocations();  // the allocations since the start

template <class F>
long allocations_during(F&& work) {
  start_counting_allocations();
  work();
  return stop_counting_allocations();
}

}  // namespace pcoa_test
