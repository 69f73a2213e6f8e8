/*
 * Finds, reads and writes the small per-user profile file that remembers one start-up choice. The
 * path is built from the user's configuration folder and the executable's name, and an empty path
 * stands for "no place to store settings", which loading and saving accept silently. Saving
 * creates the file first if needed, then writes the key through the profile class.
 */
#include "app/settings/user_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/settings/parameters_file.h"
#include "platform/ini/ini_file.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Hints";
constexpr const char* kKey = "Startup";

// Where a Linux desktop keeps per-user configuration.
fs::path ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value counts as unset, so the search goes on with HOME.
    if (xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    if (home && fs::path(home).is_absolute()) return fs::path(home) / ".config";
    return {};
}

}  // namespace

std::string SettingsFileName(const std::string& executablePath) {
    const fs::path config = ConfigFolder();
    const fs::path name = fs::path(executablePath).filename();
    if (config.empty() || name.empty()) return {};
    const fs::path folder = config / "Quillfen" / "Vorimend Audio File";
    std::error_code error;
    fs::create_directories(folder, error);
    // create_directories also returns false when the folder already exists, so the error code and
    // a directory test decide instead.
    if (error || !fs::is_directory(folder, error)) return {};
    return (folder / name).replace_extension(".ini").string();
}

std::string SettingsFileName() {
    std::error_code error;
    // On Linux this link leads to the running executable; if it cannot be read, the name stays
    // empty.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : SettingsFileName(executable.string());
}

void LoadSettings(const std::string& fileName, TUserSettings& settings) {
    if (fileName.empty()) return;
    settings.ShowStartupHint =
        ini::TIniFile(fileName).ReadBool(kSection, kKey, settings.ShowStartupHint);
}

void SaveSettings(const std::string& fileName, const TUserSettings& settings) {
    if (fileName.empty()) return;
    std::error_code error;
    if (!fs::exists(fileName, error)) {
        std::FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file)
            throw SettingsFileError("Cannot create file \"" + fileName + "\". " +
                                    std::strerror(errno));
        const bool written = std::fwrite("\xFF\xFE", 1, 2, file) == 2;
        // fclose comes first in the condition so that the file is closed even after a short write.
        if (std::fclose(file) != 0 || !written)
            throw SettingsFileError("Unable to write to " + fileName);
    }
    ini::TIniFile file(fileName);
    if (!file.WriteInteger(kSection, kKey, settings.ShowStartupHint ? 1 : 0))
        throw SettingsFileError("Unable to write to " + fileName);
}

}  // namespace vm
