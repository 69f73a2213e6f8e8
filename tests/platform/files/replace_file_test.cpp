// Replacing a file whole or not at all: a new file, a replaced one that
// keeps its permissions, a link written through, targets that are no
// regular file, and a write that fails half-way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/files/file_replacement.h"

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
        vm::files::ReplaceFile(path, text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ReplaceFile, WritesNewAndReplacesOldFiles) {
    vmtest::TempDir dir;
    const std::string path = dir.file("r.json");
    vm::files::ReplaceFile(path, "first\n");
    EXPECT_EQ(Text(path), "first\n");
    fs::permissions(path, fs::perms(0640));
    vm::files::ReplaceFile(path, "second, longer\n");
    EXPECT_EQ(Text(path), "second, longer\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    vm::files::ReplaceFile(path, "");
    EXPECT_EQ(Text(path), "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"r.json"});
}

// The temporary name is short, so a name of the longest legal length works.
TEST(ReplaceFile, TakesTheLongestNames) {
    vmtest::TempDir dir;
    const std::string path = dir.file(std::string(250, 'n') + ".json");
    vm::files::ReplaceFile(path, "{}");
    EXPECT_EQ(Text(path), "{}");
}

TEST(ReplaceFile, WritesThroughALinkAndKeepsIt) {
    vmtest::TempDir dir;
    fs::create_directory(dir.file("real"));
    vmtest::WriteFile(dir.file("real/r.json"), {'o', 'l', 'd'});
    fs::create_symlink("real/r.json", dir.file("link.json"));
    vm::files::ReplaceFile(dir.file("link.json"), "new");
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
        {dir.file("pipe"),
         "'" + dir.file("pipe") + "': it is a pipe or a socket, not a regular file"},
        {dir.file("sub"), "'" + dir.file("sub") + "': it is a folder, not a file"},
        {dir.file("gone/r.json"), "'" + dir.file("gone/r.json") + "': the folder does not exist"},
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
    vm::files::ReplaceFile(path, "old");
    std::string error;
    {
        const vmtest::FileSizeLimit limit(4096);
        error = Failure(path, std::string(100000, 'x'));
    }
    EXPECT_EQ(error, "'" + path + "': the file is too large for the file system");
    EXPECT_EQ(Text(path), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"r.json"});
}

}  // namespace
