/*
 * Translates between three forms of a write failure: the system's error number, a Reason that
 * callers can test, and a phrase that can follow a file name in a message. The number is kept
 * beside the reason, so a failure without a reason of its own can still be worded by the system.
 */
#include "platform/files/file_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace vm::files {

FileError FileError::FromErrno(int error) {
    switch (error) {
        case 0:
            return {};
        // Writers create the file they name, so a missing path here means a missing folder;
        // ENOTDIR is a path that runs through a file.
        case ENOENT:
        case ENOTDIR:
            return {Reason::FolderMissing, error};
        case EACCES:
        case EPERM:
            return {Reason::NoPermission, error};
        case EROFS:
            return {Reason::ReadOnly, error};
        case ENOSPC:
        case EDQUOT:
            return {Reason::NoSpace, error};
        case ENAMETOOLONG:
            return {Reason::NameTooLong, error};
        case EISDIR:
            return {Reason::IsFolder, error};
        case EFBIG:
            return {Reason::TooLarge, error};
        default:
            return {Reason::Other, error};
    }
}

std::string FileError::Text() const {
    switch (reason) {
        case Reason::None:
            return {};
        case Reason::FolderMissing:
            return "the folder does not exist";
        case Reason::NoPermission:
            return "no permission to write there";
        case Reason::ReadOnly:
            return "the file system is read-only";
        case Reason::NoSpace:
            return "no space left on the device";
        case Reason::NameTooLong:
            return "the file name is too long";
        case Reason::IsFolder:
            return "it is a folder, not a file";
        case Reason::IsDevice:
            return "it is a device, not a regular file";
        case Reason::IsPipe:
            return "it is a pipe or a socket, not a regular file";
        case Reason::TooLarge:
            return "the file is too large for the file system";
        case Reason::Other:
            break;
    }
    if (error == 0) return "the file could not be written";
    std::string text = std::strerror(error);
    // Matches the lower-case phrases above: "Input/output error" becomes "input/output error". The
    // cast matters because tolower is undefined for negative char values.
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace vm::files
