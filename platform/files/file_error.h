// Why a file could not be written, in words a user of the command-line
// programs can act on.
#pragma once

#include <string>

namespace vm::files {

// The numbers are part of the picture library's C interface: keep them.
enum class Reason {
    None = 0,
    FolderMissing = 1,
    NoPermission = 2,
    ReadOnly = 3,
    NoSpace = 4,
    NameTooLong = 5,
    IsFolder = 6,
    IsDevice = 7,
    IsPipe = 8,     // a FIFO or a socket
    Other = 9,      // see `error`
    TooLarge = 10,  // beyond what the file system (or a size limit) allows
};

struct FileError {
    Reason reason = Reason::None;
    int error = 0;  // the system's error number, when there was one

    bool Failed() const { return reason != Reason::None; }
    // "no space left on the device", "the folder does not exist", ...
    std::string Text() const;

    static FileError FromErrno(int error);
};

}  // namespace vm::files
