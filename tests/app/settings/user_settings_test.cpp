// The per-user settings file: where it lives, how it starts, what it reads,
// and the two failures of writing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/settings/parameters_file.h"
#include "app/settings/user_settings.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

using vmtest::ScopedEnv;

// An ASCII text as a UTF-16LE file with its byte-order mark.
std::string Utf16File(std::string_view text) {
    // FF FE is the mark in little-endian order, so the low byte of each unit comes first below.
    std::string bytes = "\xFF\xFE";
    // The braces append both chars as a list, which keeps the zero; appended as a C string it
    // would be lost.
    for (char c : text) bytes += {c, '\0'};
    return bytes;
}

// The name consists of the configuration folder, two fixed subfolders and the executable's name
// with its extension replaced by .ini. The executable's own folder plays no part: /opt/x does not
// appear in the result.
TEST(SettingsFileName, UnderTheUsersConfigFolder) {
    vmtest::TempDir dir;
    const fs::path folder = dir.path() / "config" / "Quillfen" / "Vorimend Audio File";
    {
        // The block limits the lifetime of this setting, so the next one can give the same
        // variable another value.
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
        EXPECT_EQ(vm::SettingsFileName("/opt/x/VorimendAudioFile"),
                  (folder / "VorimendAudioFile.ini").string());
        EXPECT_TRUE(fs::is_directory(folder));  // made when the name is determined
        EXPECT_FALSE(fs::exists(folder / "VorimendAudioFile.ini"));
        // A renamed executable gets a file of its own.
        EXPECT_EQ(vm::SettingsFileName("/usr/bin/vorimend.bin"),
                  (folder / "vorimend.ini").string());
        // Without an argument only the folder is compared, as the file name then depends on the
        // program that is running.
        EXPECT_EQ(fs::path(vm::SettingsFileName()).parent_path(), folder);
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        // HOME is the second choice, and there .config is added below it.
        ScopedEnv home("HOME", (dir.path() / "home").c_str());
        EXPECT_EQ(vm::SettingsFileName("/bin/VorimendAudioFile"),
                  (dir.path() / "home" / ".config" / "Quillfen" / "Vorimend Audio File" /
                   "VorimendAudioFile.ini")
                      .string());
    }
}

// Two ways to have no place for the file: the configuration folder turns out to be a regular file,
// so nothing can be created below it, or neither variable names a folder. Both give an empty name
// instead of an exception.
TEST(SettingsFileName, AnUnusableLocationGivesNoName) {
    vmtest::TempDir dir;
    vmtest::WriteFile(dir.file("file"), {1});
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.file("file").c_str());
        EXPECT_EQ(vm::SettingsFileName("/bin/VorimendAudioFile"), "");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(vm::SettingsFileName("/bin/VorimendAudioFile"), "");
    }
    // Reading and writing an empty name do nothing.
    vm::TUserSettings settings{false};
    vm::LoadSettings("", settings);
    // The false set above is still there, so the load did not put in a value of its own.
    EXPECT_FALSE(settings.ShowStartupHint);
    EXPECT_NO_THROW(vm::SaveSettings("", settings));
}

// A file that does not exist yet is created as UTF-16LE with a mark and LF line ends. The value is
// then changed to true in the same file, so both states go through a save and a load.
TEST(UserSettings, ANewFileStartsInUtf16) {
    vmtest::TempDir dir;
    const std::string path = dir.file("VorimendAudioFile.ini");
    vm::SaveSettings(path, vm::TUserSettings{false});
    const std::vector<uint8_t> bytes = vmtest::ReadFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Utf16File("[Hints]\nStartup=0\n"));

    vm::TUserSettings settings;
    vm::LoadSettings(path, settings);
    EXPECT_FALSE(settings.ShowStartupHint);
    vm::SaveSettings(path, vm::TUserSettings{true});
    vm::LoadSettings(path, settings);
    EXPECT_TRUE(settings.ShowStartupHint);
}

// Section and key are found in any case, and an integer other than zero means true, as the 2
// shows. A missing key or a value that is no integer leaves the setting alone.
TEST(UserSettings, ReadingTheStartupKey) {
    // The x value is tried with both starting states; with one alone, an unchanged setting could
    // not be told from a fixed fallback. The last row also has no line end after its value.
    const struct {
        std::string file;
        bool before;
        bool after;
    } cases[] = {
        {"[Hints]\nStartup=0\n", true, false},
        {"[hints]\r\nSTARTUP=2\r\n", false, true},
        {"[Hints]\nStartup=x\n", false, false},  // not an integer: unchanged
        {"[Hints]\nStartup=x\n", true, true},
        {"[Other]\nStartup=0\n", true, true},
        {Utf16File("[Hints]\r\nStartup=0"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        vmtest::TempDir dir;
        const std::string path = dir.file("s.ini");
        // Built from the string's full length, so the zero bytes of the UTF-16 row reach the file.
        vmtest::WriteFile(path, std::vector<uint8_t>(c.file.begin(), c.file.end()));
        vm::TUserSettings settings{c.before};
        vm::LoadSettings(path, settings);
        EXPECT_EQ(settings.ShowStartupHint, c.after);
    }
    vm::TUserSettings settings{false};
    // A file that cannot be found is no error: the load returns and the setting stays.
    vm::LoadSettings("/nonexistent/folder/s.ini", settings);
    EXPECT_FALSE(settings.ShowStartupHint);
}

// The existing key is found despite its other case and replaced in place, taking the spelling
// Startup, while the header stays [HINTS]. The CRLF line ends stay, and a file that was not UTF-16
// is not turned into it; that encoding is for new files.
TEST(UserSettings, WritingKeepsOtherContent) {
    vmtest::TempDir dir;
    const std::string path = dir.file("s.ini");
    const std::string before = "[Window]\r\nLeft=10\r\n[HINTS]\r\nstartup=1\r\n";
    vmtest::WriteFile(path, std::vector<uint8_t>(before.begin(), before.end()));
    vm::SaveSettings(path, vm::TUserSettings{false});
    const auto bytes = vmtest::ReadFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "[Window]\r\nLeft=10\r\n[HINTS]\r\nStartup=0\r\n");
}

// The message tells the two failures apart: a file that cannot be created is reported with the
// system's reason, one that exists but cannot be written without it.
TEST(UserSettings, WriteFailures) {
    vmtest::TempDir dir;
    vmtest::WriteFile(dir.file("file"), {1});
    // The parent is a regular file, which is why the system's reason is "Not a directory".
    const std::string uncreatable = dir.file("file") + "/s.ini";
    try {
        vm::SaveSettings(uncreatable, vm::TUserSettings{});
        ADD_FAILURE() << "saved";
    } catch (const vm::SettingsFileError& error) {
        EXPECT_EQ(error.what(), "Cannot create file \"" + uncreatable + "\". Not a directory");
    }
    // A folder where the file should be: it exists, but cannot be written.
    const std::string folder = dir.file("folder.ini");
    fs::create_directory(folder);
    try {
        vm::SaveSettings(folder, vm::TUserSettings{});
        ADD_FAILURE() << "saved";
    } catch (const vm::SettingsFileError& error) {
        EXPECT_EQ(error.what(), "Unable to write to " + folder);
    }
}

}  // namespace
