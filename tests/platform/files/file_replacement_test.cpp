// Replacing files: what lands on the disk, read back; the targets refused;
// a full disk; and signals that end the process in the middle of a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/files/file_replacement.h"

namespace {

namespace fs = std::filesystem;
using vm::files::FileReplacement;
using vm::files::Reason;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
// Longer than both the 50000-byte limit and the 64 KiB file system used below, so writing it there
// has to fail.
const std::vector<uint8_t> kNew(100000, 'n');

// The test framework builds a new fixture for each test, so every test starts with its own folder
// and can check the complete list of names in it.
class Replacement : public testing::Test {
  protected:
    // The names in the folder, sorted: no temporary file may be left.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool Replace(const std::string& target, const std::vector<uint8_t>& bytes) {
        FileReplacement file(target);
        return file.Write(bytes.data(), bytes.size()) && file.Commit();
    }

    vmtest::TempDir dir;
};

TEST_F(Replacement, WritesTheNewContentAndKeepsThePermissions) {
    const std::string target = dir.file("picture.png");
    vmtest::WriteFile(target, kOld);
    // A mode unlike the usual ones for new files, so that a replacement which merely took the
    // default would be noticed.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        FileReplacement file(target);
        ASSERT_FALSE(file.Failed()) << file.Error().Text();
        // A short hidden name beside the target, with its extension.
        const fs::path temporary(file.TemporaryPath());
        EXPECT_EQ(temporary.parent_path(), dir.path());
        EXPECT_EQ(temporary.filename().string().front(), '.');
        EXPECT_EQ(temporary.extension(), ".png");
        // The temporary name must not grow with the target's: a prefix added to a name of 255
        // bytes would exceed what the file system accepts.
        EXPECT_LE(temporary.filename().string().size(), 16u);
        ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
        // Until the commit the old file stands.
        EXPECT_EQ(vmtest::ReadFile(target), kOld);
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(vmtest::ReadFile(target), kNew);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});

    // Given up before the commit, the old file stays and the temporary goes.
    {
        // No commit before the scope ends, so the destructor has to remove the temporary file.
        FileReplacement file(target);
        ASSERT_TRUE(file.Write(kOld.data(), kOld.size()));
    }
    EXPECT_EQ(vmtest::ReadFile(target), kNew);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

TEST_F(Replacement, OnlyARegularFileOrNothingIsReplaced) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    vmtest::WriteFile(dir.file("real.wav"), kOld);
    // A relative link target is resolved from the folder of the link, not from the working
    // directory of the test.
    fs::create_symlink("real.wav", dir.file("link.wav"));
    fs::create_symlink("link.wav", dir.file("link-to-link.wav"));
    fs::create_symlink(dir.file("folder"), dir.file("folder-link"));
    fs::create_symlink("/dev/null", dir.file("null-link"));
    // Its target does not exist yet; the replacement has to create that file and leave the link
    // alone.
    fs::create_symlink("made-by-link.wav", dir.file("dangling.wav"));
    fs::create_symlink("loop", dir.file("loop"));
    struct Case {
        const char* what;
        std::string target;
        Reason reason;
        std::string written;  // where the content lands when accepted
    };
    // The long names add four bytes of extension: 246 + 4 = 250, 251 + 4 = 255 and 252 + 4 = 256,
    // one past the usual limit of 255 for a name.
    const Case cases[] = {
        {"a new file", dir.file("new.wav"), Reason::None, dir.file("new.wav")},
        {"a name of 250 bytes", dir.file(std::string(246, 'n') + ".wav"), Reason::None,
         dir.file(std::string(246, 'n') + ".wav")},
        {"a name of 255 bytes", dir.file(std::string(251, 'n') + ".wav"), Reason::None,
         dir.file(std::string(251, 'n') + ".wav")},
        {"a name of 256 bytes", dir.file(std::string(252, 'n') + ".wav"), Reason::NameTooLong, ""},
        {"the null device", "/dev/null", Reason::IsDevice, ""},
        {"a link to the null device", dir.file("null-link"), Reason::IsDevice, ""},
        {"a FIFO", fifo, Reason::IsPipe, ""},
        {"a folder", dir.file("folder"), Reason::IsFolder, ""},
        {"a link to a folder", dir.file("folder-link"), Reason::IsFolder, ""},
        {"a name ending in a slash", dir.file("folder") + "/", Reason::IsFolder, ""},
        {"a missing folder", dir.file("missing/out.wav"), Reason::FolderMissing, ""},
        {"a file as folder", dir.file("real.wav/out.wav"), Reason::FolderMissing, ""},
        {"a link", dir.file("link.wav"), Reason::None, dir.file("real.wav")},
        {"a link to a link", dir.file("link-to-link.wav"), Reason::None, dir.file("real.wav")},
        {"a dangling link", dir.file("dangling.wav"), Reason::None, dir.file("made-by-link.wav")},
        {"a link to itself", dir.file("loop"), Reason::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check and the constructor must give the same reason, since a caller may ask the
        // first before relying on the second.
        EXPECT_EQ(vm::files::CheckTarget(c.target).reason, c.reason);
        FileReplacement file(c.target);
        EXPECT_EQ(file.Error().reason, c.reason) << file.Error().Text();
        if (c.reason != Reason::None) {
            // After a refusal Write and Commit must simply return false, and the error must still
            // be there to report.
            EXPECT_FALSE(file.Write(kNew.data(), kNew.size()));
            EXPECT_FALSE(file.Commit());
            EXPECT_FALSE(file.Error().Text().empty());
            continue;
        }
        ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(vmtest::ReadFile(c.written), kNew);
        // A link stays a link.
        if (c.written != c.target) {
            EXPECT_TRUE(fs::is_symlink(c.target));
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Nothing but what was there and what was written: no temporary files.
    EXPECT_EQ(Names().size(), 13u);
}

TEST_F(Replacement, AReadOnlyFolderIsRefusedBeforeWriting) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directory(dir.file("locked"));
    // Without write permission on the folder no temporary file can be created in it, although it
    // can still be listed and entered.
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(vm::files::CheckTarget(dir.file("locked/out.wav")).reason, Reason::NoPermission);
    EXPECT_EQ(FileReplacement(dir.file("locked/out.wav")).Error().reason, Reason::NoPermission);
    fs::permissions(dir.file("locked"), fs::perms::owner_all);
}

TEST_F(Replacement, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    // A file-size limit stands in for a full disk.
    const std::string target = dir.file("out.png");
    vmtest::WriteFile(target, kOld);
    // Declared outside the block so that the results are checked only after the size limit is
    // lifted and the replacement destroyed.
    bool written, committed;
    vm::files::FileError error;
    {
        const vmtest::FileSizeLimit full(50000);
        FileReplacement file(target);
        written = file.Write(kNew.data(), kNew.size());
        // Commit after a failed write must fail too, or a truncated file would take the place of
        // the old one. The error is read afterwards, so it must still carry the reason for the
        // failure.
        committed = file.Commit();
        error = file.Error();
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error.reason, Reason::TooLarge);
    EXPECT_EQ(error.Text(), "the file is too large for the file system");
    EXPECT_EQ(vmtest::ReadFile(target), kOld);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

// Mounts a small file system of our own at `folder` in a mount namespace of
// this (child) process, as a user namespace allows without privileges.
bool MountOwnFileSystem(const std::string& folder, unsigned long flags, const char* options) {
    // Succeeds at once for a privileged process; otherwise a new user namespace supplies the
    // rights to mount. Neither is undone, so call this only in a child that is about to exit.
    if (unshare(CLONE_NEWNS) != 0) {
        // Read before unsharing: in a new user namespace the ids appear as the overflow id until a
        // mapping is written.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        const auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            // The text goes out in a single write, as the kernel accepts an id map only that way.
            const bool done =
                fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0) close(fd);
            return done;
        };
        // The order matters: an unprivileged process may write gid_map only after setgroups has
        // been denied. A map such as "0 1000 1" makes outer user 1000 the superuser inside, for
        // one id.
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    // Private, so that nothing mounted here reaches the rest of the system.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", flags, options) == 0;
}

TEST_F(Replacement, ARealFullOrReadOnlyFileSystemIsNamed) {
    const std::string folder = dir.file("mounted");
    fs::create_directory(folder);
    struct Case {
        const char* what;
        unsigned long flags;
        Reason reason;
    };
    for (const Case& c :
         {Case{"full", 0, Reason::NoSpace}, Case{"read-only", MS_RDONLY, Reason::ReadOnly}}) {
        SCOPED_TRACE(c.what);
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        // The mount has to happen in a child, as the change of namespace would otherwise stay with
        // the test process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Reports: the check's reason, the replacement's reason, and
            // whether the old file and nothing else is left; 'x' when no
            // file system could be mounted.
            char report[4] = {'x', 'x', 'x', 'x'};
            // Mounted writable even for the read-only case, since the old file must be put there
            // first; c.flags only selects the remount below.
            if (MountOwnFileSystem(folder, 0, "size=64k")) {
                const std::string target = folder + "/out.png";
                vmtest::WriteFile(target, kOld);
                std::vector<char> filler(4096, 'f');
                if (c.flags != 0) {
                    mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
                } else if (const int fd =
                               open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
                           fd >= 0) {
                    // Writes until the file system refuses, so that not even part of the new
                    // content fits.
                    while (write(fd, filler.data(), filler.size()) > 0) {
                    }
                    close(fd);
                }
                // Reasons travel as one character counted up from '0'.
                report[0] = char('0' + int(vm::files::CheckTarget(target).reason));
                {
                    FileReplacement file(target);
                    file.Write(kNew.data(), kNew.size());
                    file.Commit();
                    report[1] = char('0' + int(file.Error().reason));
                }
                report[2] = vmtest::ReadFile(target) == kOld ? 'k' : '-';
                size_t names = 0;
                for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++names;
                // Counted after the replacement is destroyed, so a temporary file left behind
                // would raise the number. The full case has out.png and the filler, the read-only
                // case only out.png.
                report[3] = char('0' + names);
            }
            // _exit skips destructors and the framework's own ending, so the child does not delete
            // the folder that the parent still uses.
            _exit(write(results[1], report, sizeof report) == sizeof report ? 0 : 1);
        }
        // With the parent's copy of the write end closed, a child that dies early yields end of
        // file instead of a read that blocks forever.
        close(results[1]);
        char report[4] = {};
        ASSERT_EQ(read(results[0], report, sizeof report), ssize_t(sizeof report));
        close(results[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (report[0] == 'x') GTEST_SKIP() << "no file system of our own can be mounted here";
        const char reason = char('0' + int(c.reason));
        // A full file system still takes an empty file; it is the writing
        // that fails.
        EXPECT_EQ(report[0], c.reason == Reason::NoSpace ? '0' : reason);
        EXPECT_EQ(report[1], reason);
        EXPECT_EQ(report[2], 'k');
        EXPECT_EQ(report[3], c.reason == Reason::NoSpace ? '2' : '1');
    }
}

TEST_F(Replacement, ASignalRemovesTheTemporaryAndEndsTheProcessAsItWould) {
    const std::string target = dir.file("long.wav");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        vmtest::WriteFile(target, kOld);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As a program started from a terminal: every signal at its
            // default action.
            for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
            // Created after the signals are reset: an ignored disposition survives fork, and the
            // replacement leaves ignored signals alone.
            FileReplacement file(target);
            const bool written = file.Write(kNew.data(), kNew.size());
            // Halfway through the save: tell the parent, wait for the end.
            if (!written || write(ready[1], "w", 1) != 1) _exit(1);
            // pause returns when a handler has run, hence the loop: only the signal itself may end
            // the child.
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        // Blocks until the child has written its data, so the signal cannot arrive before the
        // temporary file exists.
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        ASSERT_EQ(Names().size(), 2u);  // the target and the temporary
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die of the signal rather than exit with a code, because shells and other
        // parents tell the two apart.
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(vmtest::ReadFile(target), kOld);
        EXPECT_EQ(Names(), std::vector<std::string>{"long.wav"});
    }
}

TEST_F(Replacement, SignalsAreHandledOnlyWhileWritingAndOnlyWhereLeftAtTheDefault) {
    const auto handler = [](int signal) {
        // With a null new action sigaction only reports the current one, so looking does not
        // change it.
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        return action.sa_handler;
    };
    // The previous dispositions are kept and put back at the end, as they belong to the whole
    // process and would carry over into other tests.
    const auto oldHup = std::signal(SIGHUP, SIG_IGN);
    const auto oldTerm = std::signal(SIGTERM, SIG_DFL);
    {
        FileReplacement file(dir.file("out.wav"));
        EXPECT_NE(handler(SIGTERM), SIG_DFL);
        EXPECT_EQ(handler(SIGHUP), SIG_IGN);  // ignored stays ignored
    }
    EXPECT_EQ(handler(SIGTERM), SIG_DFL);
    EXPECT_EQ(handler(SIGHUP), SIG_IGN);
    std::signal(SIGHUP, oldHup);
    std::signal(SIGTERM, oldTerm);
}

TEST(SameFile, SameFileHoweverItIsNamed) {
    vmtest::TempDir dir;
    vmtest::WriteFile(dir.file("a.wav"), kOld);
    // The same content as a.wav, so equal bytes alone must not count as the same file.
    vmtest::WriteFile(dir.file("b.wav"), kOld);
    fs::create_symlink("a.wav", dir.file("link.wav"));
    fs::create_hard_link(dir.file("a.wav"), dir.file("hard.wav"));
    const std::string a = dir.file("a.wav");
    struct Case {
        std::string other;
        bool same;
    };
    // The folder sub is never created, so the system could not look up sub/../a.wav; that case
    // needs the path tidied as text. The hard link needs the opposite, a comparison of the files
    // themselves, as its name has nothing in common with a.wav.
    const Case cases[] = {
        {a, true},
        {dir.file("./a.wav"), true},
        {dir.file("sub/../a.wav"), true},
        {dir.file("link.wav"), true},
        {dir.file("hard.wav"), true},
        {dir.file("b.wav"), false},
        {dir.file("none.wav"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(vm::files::SameFile(a, c.other), c.same);
    }
    // Neither path exists, so there are no files to compare and the names have to decide.
    EXPECT_TRUE(vm::files::SameFile(dir.file("none.wav"), dir.file("./none.wav")));
}

}  // namespace
