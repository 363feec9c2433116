#include "cli/jobs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace cli {

namespace {

// What the workers of one batch share. Inputs are handed out in order; one
// that ran out of memory beside others waits in `again_` and then runs with
// no other beside it.
class Workers {
 public:
  Workers(size_t count, const BatchSteps& steps) : steps_(steps), done_(count), errors_(count), limit_(count) {}

  // A thread is about to run Work, or could not be made after all.
  void Joined() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++live_;
  }
  void Left() {
    std::lock_guard<std::mutex> lock(mutex_);
    --live_;
    changed_.notify_all();
  }

  // One worker: takes inputs until none is left for it.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (alone_) {
        changed_.wait(lock);
      } else if (!again_.empty()) {
        if (running_ > 0) {
          changed_.wait(lock);
          continue;
        }
        const size_t k = *again_.begin();
        again_.erase(again_.begin());
        Convert(lock, k, true);
      } else if (next_ < limit_) {
        const size_t k = next_++;
        try {
          steps_.start(k);
        } catch (...) {
          Finish(k, std::current_exception());
          continue;
        }
        if (Convert(lock, k, false) && live_ > 1) break;  // one thread fewer
      } else {
        break;
      }
    }
    --live_;
    changed_.notify_all();
  }

  // Waits until input k is done; false when it never will be (an error
  // before it stopped the batch).
  bool WaitFor(size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_[k] || live_ == 0; });
    return done_[k];
  }

  std::exception_ptr Error(size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_[k];
  }

  // The first error of any input, or none.
  std::exception_ptr FirstError() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::exception_ptr& e : errors_)
      if (e) return e;
    return nullptr;
  }

  // Starts no more inputs; those begun are finished.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = next_;
  }

 private:
  // With mutex_ held by `lock`; releases it while converting. True when
  // the process ran out of files.
  bool Convert(std::unique_lock<std::mutex>& lock, size_t k, bool alone) {
    ++running_;
    alone_ = alone;
    lock.unlock();
    bool again = false, out_of_files = false;
    std::exception_ptr error;
    try {
      steps_.convert(k, alone);
    } catch (const std::bad_alloc&) {
      if (alone) error = std::current_exception();
      else again = true;
    } catch (const OutOfFiles&) {
      if (alone) error = std::current_exception();
      else again = out_of_files = true;
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    --running_;
    alone_ = false;
    if (again) again_.insert(k);
    else Finish(k, error);
    changed_.notify_all();
    return out_of_files;
  }

  // With mutex_ held.
  void Finish(size_t k, std::exception_ptr error) {
    done_[k] = true;
    errors_[k] = error;
    if (error) limit_ = next_;
    changed_.notify_all();
  }

  const BatchSteps& steps_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  std::vector<std::exception_ptr> errors_;
  size_t next_ = 0;    // the first input not yet handed out
  size_t limit_;       // inputs from here on are not handed out
  std::set<size_t> again_;
  size_t running_ = 0;
  bool alone_ = false;  // an input from again_ is running
  size_t live_ = 0;     // threads in Work
};

void OneAfterAnother(size_t count, const BatchSteps& steps) {
  for (size_t k = 0; k < count; ++k) {
    steps.start(k);
    steps.convert(k, true);
    steps.report(k);
  }
}

}  // namespace

void RunBatch(size_t count, unsigned jobs, const BatchSteps& steps) {
  if (jobs <= 1 || count <= 1) return OneAfterAnother(count, steps);

  Workers workers(count, steps);
  std::vector<std::thread> threads;
  // However this ends, the threads are stopped and joined before `workers` goes.
  struct Joiner {
    Workers& workers;
    std::vector<std::thread>& threads;
    ~Joiner() {
      workers.Stop();
      for (std::thread& t : threads) t.join();
    }
  } joiner{workers, threads};

  const size_t wanted = std::min<size_t>(jobs, count);
  threads.reserve(wanted);
  for (size_t i = 0; i < wanted; ++i) {
    workers.Joined();
    try {
      threads.emplace_back([&workers] { workers.Work(); });
    } catch (const std::system_error&) {  // no more threads to be had: those there are do the work
      workers.Left();
      break;
    }
  }
  if (threads.empty()) return OneAfterAnother(count, steps);

  for (size_t k = 0; k < count; ++k) {
    if (!workers.WaitFor(k)) break;
    if (const std::exception_ptr error = workers.Error(k)) std::rethrow_exception(error);
    steps.report(k);
  }
  if (const std::exception_ptr error = workers.FirstError()) std::rethrow_exception(error);
}

}  // namespace cli
