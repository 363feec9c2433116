/*
 * Hands the held blocks to SaveFileReplacing as views, without joining them first.
 */
#include "platform/bytesink.h"

#include "platform/files.h"

namespace platform {

void HeldBlocks::Save(const UString& path) const {
  SaveFileReplacing(path, std::vector<std::string_view>(blocks_.begin(), blocks_.end()));
}

}  // namespace platform
