#include "platform/files.h"

#include <atomic>

#include "platform/files_common.h"

namespace platform {

namespace {
std::atomic<long long> g_write_budget{-1};
}  // namespace

namespace testing {
void FailWritesAfter(long long bytes) { g_write_budget = bytes; }
}  // namespace testing

void SaveFileReplacing(const UString& path, const std::vector<std::string_view>& pieces) {
  ReplacingFile file(path);
  for (std::string_view piece : pieces) file.Write(piece);
  file.Commit();
}

UString TrimReason(UString text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

size_t AllowedBytes(size_t n, bool* fail) {
  long long budget = g_write_budget.load();
  *fail = false;
  if (budget < 0) return n;
  if (static_cast<unsigned long long>(budget) >= n) {
    g_write_budget = budget - static_cast<long long>(n);
    return n;
  }
  g_write_budget = 0;
  *fail = true;
  return static_cast<size_t>(budget);
}

}  // namespace platform
