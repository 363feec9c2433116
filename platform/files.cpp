/*
 * Saves files by way of OutputFile, which gathers bytes into blocks, passes them to the system's
 * side and replaces the target only on commit. The order is Write, Finish, Commit; Commit finishes
 * by itself if needed, and a failed write or finish sets failed_, which blocks all later steps.
 * CommitTogether does the same for several files and undoes the replacements if one fails. Two
 * process-wide budgets let tests provoke failures.
 */
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/errors.h"
#include "platform/files_common.h"

namespace platform {

namespace {
std::atomic<long long> g_write_budget{-1};
std::atomic<long long> g_open_budget{-1};

// Writes go to the system in blocks of this size: few calls, and the memory
// of one block whatever the length of the file.
constexpr size_t kBlockBytes = size_t{4} << 20;
constexpr size_t kDirectBytes = size_t{64} << 10;
}  // namespace

namespace testing {
void FailWritesAfter(long long bytes) { g_write_budget = bytes; }
void FailOpensAfter(long long opens) { g_open_budget = opens; }
}  // namespace testing

void RaiseFolderError(const UString& path, int code) {
  throw Exception(u"Cannot create folder \"" + path + u"\". " + SystemErrorText(code));
}

// System texts may end in a stop or line break, which would double up with the punctuation added
// to messages: "Denied.\r\n" becomes "Denied".
UString TrimReason(UString text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

void CheckOpenAllowed(const UString& path) {
  long long budget = g_open_budget.load();
  while (budget >= 0) {
    if (budget == 0) throw EFOpenError(path, u"Opening refused by the test");
    // A failed exchange reloads budget and the loop checks it again, so two threads cannot both
    // take the last opening.
    if (g_open_budget.compare_exchange_weak(budget, budget - 1)) return;
  }
}

size_t AllowedBytes(size_t n, bool* fail) {
  long long budget = g_write_budget.load();
  *fail = false;
  if (budget < 0) return n;
  // With a budget of 10, a write of 4 leaves 6; a following write of 8 is allowed 6 bytes and told
  // to fail.
  if (static_cast<unsigned long long>(budget) >= n) {
    g_write_budget = budget - static_cast<long long>(n);
    return n;
  }
  g_write_budget = 0;
  *fail = true;
  return static_cast<size_t>(budget);
}

OutputFile::OutputFile(const UString& path, TargetCheck check) : path_(path), check_(std::move(check)) {
  // Checked before opening, so a refused target gets no temporary file.
  CheckTarget();
  system_ = OpenOutput(path);
}

const std::string& OutputFile::NewIdentity() const { return platform::NewIdentity(*system_); }

void OutputFile::CheckTarget() const {
  if (check_) check_(IdentifyFile(path_));
}

OutputFile::~OutputFile() { CloseOutput(system_); }

void OutputFile::Write(std::string_view bytes) {
  if (failed_ || finished_) throw EWriteError();
  size_ += bytes.size();
  // A large piece goes straight through, without a copy; small ones are
  // gathered into blocks.
  if (buffer_.empty() && bytes.size() >= kDirectBytes) {
    Put(bytes);
    return;
  }
  while (!bytes.empty()) {
    // n is at least 1, because a full buffer is drained at once.
    const size_t n = std::min(kBlockBytes - buffer_.size(), bytes.size());
    buffer_.append(bytes.data(), n);
    bytes.remove_prefix(n);
    if (buffer_.size() == kBlockBytes) Drain();
  }
}

void OutputFile::Put(std::string_view bytes) {
  if (!WriteOutput(*system_, bytes.data(), bytes.size())) {
    failed_ = true;
    throw EWriteError();
  }
}

void OutputFile::Drain() {
  if (buffer_.empty()) return;
  // Empties the buffer even when Put throws.
  struct Clear {
    std::string& bytes;
    ~Clear() { bytes.clear(); }
  } clear{buffer_};
  Put(buffer_);
}

void OutputFile::Finish() {
  if (failed_) throw EWriteError();
  if (finished_) return;
  Drain();
  std::string().swap(buffer_);
  if (!FinishOutput(*system_, size_)) {
    failed_ = true;
    throw EWriteError();
  }
  finished_ = true;
}

void OutputFile::Commit() {
  if (committed_) return;
  Finish();
  // The target may have changed since the constructor checked it.
  CheckTarget();
  InstallOutput(*system_, false);
  committed_ = true;
}

void CommitTogether(std::initializer_list<OutputFile*> files) {
  // Everything likely to fail runs before the first replacement, while every target is still
  // untouched.
  for (OutputFile* f : files) f->Finish();
  for (OutputFile* f : files) f->CheckTarget();
  // Declared outside the try block, so the hold also covers the restoring below.
  struct Held {
    Held() { HoldProcessEnd(); }
    ~Held() { ReleaseProcessEnd(); }
  } held;
  std::vector<OutputFile*> installed;
  try {
    for (OutputFile* f : files) {
      // The last one has nothing after it that could fail.
      InstallOutput(*f->system_, f != *(files.end() - 1));
      installed.push_back(f);
    }
  } catch (...) {
    // Only files already put in place are restored, latest first.
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) RestoreOutput(*(*it)->system_);
    throw;
  }
  for (OutputFile* f : installed) {
    DropOld(*f->system_);
    f->committed_ = true;
  }
}

void SaveFileReplacing(const UString& path, const std::vector<std::string_view>& pieces) {
  OutputFile file(path);
  for (std::string_view piece : pieces) file.Write(piece);
  file.Commit();
}

}  // namespace platform
