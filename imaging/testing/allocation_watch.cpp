/*
 * Replaces the global operator new and delete with malloc and free, and notes each requested size
 * in a process-wide maximum that a watch resets when constructed.
 */
#include "imaging/testing/allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace imaging::testing {
namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

}  // namespace

AllocationWatch::AllocationWatch() {
  largest = 0;
  watching = true;
}
AllocationWatch::~AllocationWatch() { watching = false; }
size_t AllocationWatch::Largest() const { return largest; }

void Note(size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load();
  // A failed exchange reloads seen, so the loop ends once size is stored or another thread has
  // noted a larger one.
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}

}  // namespace imaging::testing

void* operator new(size_t size) {
  imaging::testing::Note(size);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
