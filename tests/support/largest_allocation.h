// The largest single allocation since the last reset, for tests that check a
// decoder refuses a hostile header before it allocates anything in proportion
// to the header's claims. Replaces the global operator new and delete: include
// it in one source file of a test program only.
#pragma once

// operator delete below frees what the replaced operator new took from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

static std::atomic<size_t> g_largest_allocation{0};

void* operator new(size_t n) {
  size_t seen = g_largest_allocation.load();
  while (n > seen && !g_largest_allocation.compare_exchange_weak(seen, n)) {
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
