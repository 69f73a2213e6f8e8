#include "app/batch/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace vm {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& path, int error) {
    throw std::runtime_error("'" + path + "': " + std::strerror(error));
}

// The file a chain of symbolic links ends at (which need not exist yet).
fs::path LinkTarget(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error)) return target;
        const fs::path next = fs::read_symlink(target, error);
        if (error) return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    Fail(path.string(), ELOOP);
}

// A new file of a short random name in `folder`, open for writing. Short,
// so that it fits wherever the target's name fits.
int CreateBeside(const fs::path& folder, fs::path& name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char part[16];
        std::snprintf(part, sizeof part, ".%08x~", unsigned(random()));
        name = folder / part;
        // O_EXCL: never take over a file that someone else made.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes) {
    const fs::path target = LinkTarget(path);
    struct stat old {};
    const bool replacing = stat(target.c_str(), &old) == 0;
    // Renaming over a device or a pipe would put a plain file in its place.
    if (replacing && !S_ISREG(old.st_mode))
        throw std::runtime_error("'" + path + "': not a regular file");
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    fs::path temporary;
    const int fd = CreateBeside(folder, temporary);
    if (fd < 0) Fail(path, errno);
    errno = 0;
    bool done = WriteAll(fd, bytes) && (!replacing || fchmod(fd, old.st_mode & 07777) == 0) &&
                fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && rename(temporary.c_str(), target.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        unlink(temporary.c_str());
        // A write that stopped short without a reason was out of room.
        Fail(path, error != 0 ? error : ENOSPC);
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
}

}  // namespace vm
