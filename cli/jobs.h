// The inputs of a batch on several threads, reported in input order.
#pragma once
#include <cstddef>
#include <functional>

namespace cli {

// Thrown by a batch's `convert` step when the process had too many files
// open while other inputs ran beside it.
struct OutOfFiles {};

// The three steps of each input of a batch.
struct BatchSteps {
  // Input k is about to be converted. Called for 0, 1, 2, ... in this order,
  // one call at a time.
  std::function<void(size_t k)> start;
  // Converts input k, keeping its outcome for `report`; any thread may run
  // it, for up to `jobs` inputs at once. While other inputs run beside it
  // (`last_try` false) it may throw std::bad_alloc: the input is then
  // converted again when nothing else runs, with `last_try` true, so that
  // memory runs out only where it would one input at a time. So it may
  // throw OutOfFiles, and then the thread that ran it also stops taking
  // inputs (but for the last one), since on some systems each thread holds
  // files of its own: a batch never fails for its own parallelism.
  std::function<void(size_t k, bool last_try)> convert;
  // Prints what input k came to. Called on the calling thread for 0, 1, 2,
  // ... in this order, each as soon as its input and every earlier one have
  // been converted.
  std::function<void(size_t k)> report;
};

// Runs the steps for inputs 0 to count - 1, at most `jobs` conversions at
// once (1: one after the other on the calling thread). Anything else that
// `convert` throws comes out of here after the earlier inputs are reported,
// and no later input is started then.
void RunBatch(size_t count, unsigned jobs, const BatchSteps& steps);

}  // namespace cli
