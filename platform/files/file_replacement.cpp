/*
 * Replaces a file by filling a temporary one in the same folder and renaming it over the target,
 * which works because both names lie on one file system. The target is first resolved to an open
 * folder and a plain name, and later steps work relative to that descriptor, so renaming the
 * folder meanwhile does not misdirect them. Construction, Write and Commit must come in that
 * order; the first failure is remembered and turns later calls into no-ops that return false. The
 * signal registry borrows the folder descriptor while the temporary file is registered.
 */
#include "platform/files/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/files/temporary_registry.h"

namespace vm::files {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows before it gives up.
constexpr int kMostLinks = 40;
// Longer endings are left off the temporary name: it must stay short.
constexpr size_t kMostExtension = 12;
// Bounds the search for an unused temporary name, so that a run of collisions ends in an error.
constexpr int kNameAttempts = 100;

// The path that `path` reaches through symbolic links; the file at its end
// need not exist.
FileError FollowLinks(std::string& path) {
    for (int hops = 0; hops < kMostLinks; ++hops) {
        struct stat info {};
        // A path that cannot be examined counts as the end of the chain; Locate then reports a bad
        // folder, or accepts a name that does not exist yet.
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
        std::string link(PATH_MAX, '\0');
        const ssize_t size = readlink(path.c_str(), link.data(), link.size());
        if (size < 0) return FileError::FromErrno(errno);
        link.resize(size_t(size));
        const size_t slash = path.rfind('/');
        // A relative link counts from the folder holding the link: "/music/a.wav" pointing to
        // "../b.wav" gives "/music/../b.wav". Without a slash in the path, that folder is already
        // the current one.
        if (link.front() != '/' && slash != std::string::npos)
            link = path.substr(0, slash + 1) + link;
        path = link;
    }
    // Links that form a circle end here.
    return {Reason::Other, ELOOP};
}

// Succeeds for a regular file or an unused name. Links were followed earlier, so one found here
// has appeared since and is refused rather than replaced.
FileError KindOf(int folderFd, const std::string& name) {
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FileError{} : FileError::FromErrno(errno);
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return {Reason::IsFolder, 0};
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return {Reason::IsDevice, 0};
    if (S_ISLNK(info.st_mode)) return {Reason::Other, ELOOP};
    return {Reason::IsPipe, 0};
}

// Where the file that `target` reaches lives: its folder, opened (the
// caller closes it), and its name there; checked as far as that goes
// without writing.
struct Location {
    // Can be open even when Locate reports an error, so it has to be closed on failure too.
    int folderFd = -1;
    std::string folder;
    std::string name;
};

FileError Locate(const std::string& target, Location& where) {
    std::string path = target;
    if (const FileError error = FollowLinks(path); error.Failed()) return error;
    const size_t slash = path.rfind('/');
    where.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    where.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "out/" leaves an empty name, which, like "." and "..", can only mean a folder.
    if (where.name.empty() || where.name == "." || where.name == "..") return {Reason::IsFolder, 0};
    where.folderFd = open(where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write in but not list is still a place to save.
    if (where.folderFd < 0 && errno == EACCES)
        where.folderFd = open(where.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (where.folderFd < 0) return FileError::FromErrno(errno);
    long most = fpathconf(where.folderFd, _PC_NAME_MAX);
    if (most <= 0) most = NAME_MAX;
    // Checked up front because the temporary name is short: creating and writing it would succeed,
    // and only the final rename would fail.
    if (where.name.size() > size_t(most)) return {Reason::NameTooLong, ENAMETOOLONG};
    return KindOf(where.folderFd, where.name);
}

// "song.flac" gives ".vm", eight random characters and ".flac", 16 bytes in all. The longest
// result is 3 + 8 + 12 = 23 bytes, which fits the registry's 64-byte name field. A leading dot, as
// in ".profile", starts no extension.
std::string TemporaryName(const std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string temporary = ".vm";
    for (int i = 0; i < 8; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMostExtension)
        temporary += name.substr(dot);
    return temporary;
}

}  // namespace

FileError CheckTarget(const std::string& target) {
    Location where;
    FileError error = Locate(target, where);
    // New directory entries need both write and search permission, tested for the effective user
    // as the real operation would be.
    if (!error.Failed() && faccessat(where.folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        error = FileError::FromErrno(errno);
    if (where.folderFd >= 0) close(where.folderFd);
    return error;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Covers hard links as well, but needs existing files; otherwise the resolved paths decide.
    if (fs::equivalent(a, b, error)) return true;
    const auto resolved = [](const std::string& path) {
        std::error_code unresolved;
        const fs::path canonical = fs::weakly_canonical(fs::absolute(path), unresolved);
        return unresolved ? fs::absolute(path).lexically_normal() : canonical;
    };
    return resolved(a) == resolved(b);
}

FileReplacement::FileReplacement(const std::string& target) {
    Location where;
    error_ = Locate(target, where);
    // Taken over before the failure check, so the destructor closes the folder in either case.
    folderFd_ = where.folderFd;
    name_ = where.name;
    if (Failed()) return;
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        const std::string candidate = TemporaryName(name_);
        // O_EXCL makes a name already in use fail with EEXIST instead of opening someone else's
        // file; only that error is worth another name.
        fd_ = CreateRegistered(folderFd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                               slot_);
        if (fd_ >= 0) {
            temporaryName_ = candidate;
            temporaryPath_ = (where.folder == "/" ? "" : where.folder) + "/" + candidate;
        } else if (errno != EEXIST) {
            Fail(FileError::FromErrno(errno));
            return;
        }
    }
    if (fd_ < 0) Fail({Reason::Other, EEXIST});
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) close(fd_);
    // The folder descriptor must outlive both this removal and the registration, since the signal
    // handler unlinks through it.
    if (!temporaryName_.empty() && !committed_) unlinkat(folderFd_, temporaryName_.c_str(), 0);
    Unregister(slot_);
    if (folderFd_ >= 0) close(folderFd_);
}

// Keeps the first error, and returns false so that callers can fail in one statement.
bool FileReplacement::Fail(FileError error) {
    if (!Failed()) error_ = error;
    return false;
}

bool FileReplacement::Write(const void* data, size_t size) {
    if (Failed() || committed_) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = write(fd_, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so EIO stands in for it; a short write just continues
        // with the rest.
        if (put <= 0) return Fail(FileError::FromErrno(put < 0 ? errno : EIO));
        bytes += put;
        size -= size_t(put);
    }
    return true;
}

bool FileReplacement::Commit() {
    if (Failed() || committed_) return false;
    // Looked at again: the target may have changed while we were writing.
    if (const FileError kind = KindOf(folderFd_, name_); kind.Failed()) return Fail(kind);
    struct stat old {};
    // For a new target this fails and the temporary file keeps its creation mode. The mask drops
    // the file type bits: 0100644 becomes 0644.
    if (fstatat(folderFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0)
        fchmod(fd_, old.st_mode & 07777);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (fsync(fd_) != 0) return Fail(FileError::FromErrno(errno));
    const int fd = fd_;
    // Cleared first so the destructor cannot close the number again, even if this close reports an
    // error.
    fd_ = -1;
    if (close(fd) != 0) return Fail(FileError::FromErrno(errno));
    if (renameat(folderFd_, temporaryName_.c_str(), folderFd_, name_.c_str()) != 0)
        return Fail(FileError::FromErrno(errno));
    committed_ = true;
    Unregister(slot_);
    // Keeps the destructor from unregistering a slot that another file may hold by now.
    slot_ = -1;
    // The new name reaches the disk too; the file is in place either way, so
    // a folder that cannot be synced (opened for its path only) is no failure.
    fsync(folderFd_);
    return true;
}

void ReplaceFile(const std::string& target, std::string_view bytes) {
    // A failed construction needs no check of its own, as Write then returns false. On a throw,
    // unwinding removes the temporary file.
    FileReplacement replacement(target);
    if (!replacement.Write(bytes.data(), bytes.size()) || !replacement.Commit())
        throw std::runtime_error("'" + target + "': " + replacement.Error().Text());
}

}  // namespace vm::files
