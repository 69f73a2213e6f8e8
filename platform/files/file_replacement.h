// The one way our programs replace a file: the new content goes to a
// temporary file beside the target, every write is checked, the file is
// synced to the disk, and only then does it take the target's name. A
// failure, an early end or an interrupt, termination or hang-up signal
// leaves the target as it was and no temporary file behind.
//
// Only a regular file (or nothing) is ever replaced; a folder, a device, a
// pipe or a socket is refused. A symbolic link is written through: the file
// it points to is replaced, beside itself, and the link stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/file_error.h"

namespace vm::files {

// Whether `target` could be replaced, before any work is done: its folder
// exists and takes new files, its name fits, and it is a regular file or
// nothing. Changes nothing on the disk.
FileError CheckTarget(const std::string& target);

// Whether two names reach the same file ("./a.wav", "a.wav", a link to it);
// names that reach no file are compared as resolved paths.
bool SameFile(const std::string& a, const std::string& b);

// Replaces `target` with `bytes` in one go. Throws std::runtime_error
// "'TARGET': REASON" when it could not; the target is then as it was.
void ReplaceFile(const std::string& target, std::string_view bytes);

class FileReplacement {
  public:
    // Checks `target` and creates the temporary file: empty, in the folder
    // of the file the target names, under a short hidden name that ends in
    // the target's extension (so that legal names up to the system's limit
    // work, and a tag library still knows the format).
    explicit FileReplacement(const std::string& target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The first failure, if any; nothing more is done after one.
    const FileError& Error() const { return error_; }
    bool Failed() const { return error_.Failed(); }

    // For writers that open the file by its name.
    const std::string& TemporaryPath() const { return temporaryPath_; }

    // Appends to the temporary file. False when not every byte was written.
    bool Write(const void* data, size_t size);

    // Syncs the temporary file, gives it the old file's permissions and
    // renames it over the target. False (and the target unchanged) on any
    // failure.
    bool Commit();

  private:
    bool Fail(FileError error);

    FileError error_;
    int folderFd_ = -1;
    std::string name_;  // the target's name in its folder
    std::string temporaryName_;
    std::string temporaryPath_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

}  // namespace vm::files
