#pragma once
// Counts the allocations of this test program, so that tests can show a path allocates nothing.
namespace fenro::testing {

long allocation_count() noexcept;

template <class F>
long allocations_during(F&& f) {
  long before = allocation_count();
  f();
  return allocation_count() - before;
}

}  // namespace fenro::testing
