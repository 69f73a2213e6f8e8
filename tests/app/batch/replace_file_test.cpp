// Replacing a file whole or not at all: a new file, a replaced one that
// keeps its permissions, a link written through, targets that are no
// regular file, and a write that fails half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch/replace_file.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    const auto bytes = vmtest::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the error ReplaceFile throws, or "" when it throws none.
std::string Failure(const std::string& path, const std::string& text) {
    try {
        vm::ReplaceFile(path, text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ReplaceFile, WritesNewAndReplacesOldFiles) {
    vmtest::TempDir dir;
    const std::string path = dir.file("r.json");
    vm::ReplaceFile(path, "first\n");
    EXPECT_EQ(Text(path), "first\n");
    fs::permissions(path, fs::perms(0640));
    vm::ReplaceFile(path, "second, longer\n");
    EXPECT_EQ(Text(path), "second, longer\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    vm::ReplaceFile(path, "");
    EXPECT_EQ(Text(path), "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"r.json"});
}

// The temporary name is short, so a name of the longest legal length works.
TEST(ReplaceFile, TakesTheLongestNames) {
    vmtest::TempDir dir;
    const std::string path = dir.file(std::string(250, 'n') + ".json");
    vm::ReplaceFile(path, "{}");
    EXPECT_EQ(Text(path), "{}");
}

TEST(ReplaceFile, WritesThroughALinkAndKeepsIt) {
    vmtest::TempDir dir;
    fs::create_directory(dir.file("real"));
    vmtest::WriteFile(dir.file("real/r.json"), {'o', 'l', 'd'});
    fs::create_symlink("real/r.json", dir.file("link.json"));
    vm::ReplaceFile(dir.file("link.json"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.json")));
    EXPECT_EQ(Text(dir.file("real/r.json")), "new");
    EXPECT_EQ(Names(dir.file("real")), std::vector<std::string>{"r.json"});
}

TEST(ReplaceFile, RefusesWhatIsNoRegularFile) {
    vmtest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_directory(dir.file("sub"));
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir.file("pipe"), "'" + dir.file("pipe") + "': not a regular file"},
        {dir.file("sub"), "'" + dir.file("sub") + "': not a regular file"},
        {dir.file("gone/r.json"), "'" + dir.file("gone/r.json") + "': No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Failure(c.path, "x"), c.error);
    }
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe")));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"pipe", "sub"}));
}

// A file size limit makes the write stop part-way, as a full disk does: the
// old file stays whole and the partial one is gone.
TEST(ReplaceFile, AFailedWriteKeepsTheOldFile) {
    vmtest::TempDir dir;
    const std::string path = dir.file("r.json");
    vm::ReplaceFile(path, "old");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = Failure(path, std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, "'" + path + "': File too large");
    EXPECT_EQ(Text(path), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"r.json"});
}

}  // namespace
