// Work on many independent pieces (the contours of a motif, its parts) on
// several threads at once, with the results where a single thread puts them.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace conversion {

// Calls work(i) for every i < n, on up to `threads` threads (the caller's
// among them); work(i) must touch nothing that work(j) touches. The first
// exception a call raises is raised here once all threads have stopped.
template <class Work>
void ForEachPiece(size_t n, unsigned threads, Work work) {
  const size_t helpers = std::min<size_t>(threads > 1 ? threads - 1 : 0, n > 1 ? n - 1 : 0);
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = n;  // the others stop at their next piece
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  // A thread the system cannot give leaves the work on those it gave.
  try {
    for (size_t k = 0; k < helpers; ++k) pool.emplace_back(run);
  } catch (const std::system_error&) {
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace conversion
