// The largest single allocation made while a watch is on: a test program
// that links allocation_watch.cpp replaces the global operator new to see
// every allocation, whichever library makes it.
#pragma once

#include <cstddef>

namespace imaging::testing {

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  size_t Largest() const;
};

}  // namespace imaging::testing
