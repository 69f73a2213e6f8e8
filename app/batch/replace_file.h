// Replacing a small file's contents so that a reader finds either the old
// file or the whole new one, never a part: the bytes go into a new file
// beside it, every write checked and flushed to the disk, which then takes
// the target's name in one rename.
#pragma once

#include <string>
#include <string_view>

namespace vm {

// Writes `bytes` as the file `path`. A symbolic link is written through:
// the file it points to is replaced and the link stays. Throws
// std::runtime_error saying why (the system's reason: no space, no
// permission, a target that is no regular file) when the file could not be
// written; the old file, if any, is then as it was and nothing else is left
// behind. A replaced file keeps its permissions.
void ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace vm
