// The per-user settings file: one small profile file per user and per
// executable that remembers whether the start-up hint is shown.
#pragma once

#include <string>

namespace vm {

struct TUserSettings {
    bool ShowStartupHint = true;
};

// The user's config folder ($XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config), then "Quillfen/Vorimend Audio File/" and the executable's
// file name with the extension ".ini". The folder is created here. Empty when
// no folder can be determined or created; reading and writing an empty name
// then do nothing.
std::string SettingsFileName(const std::string& executablePath);
// The same for the running program.
std::string SettingsFileName();

// "Hints"/"Startup" into ShowStartupHint; a missing or unreadable file,
// section or key, or a value that is not an integer, leaves it unchanged.
void LoadSettings(const std::string& fileName, TUserSettings& settings);

// Writes "Hints"/"Startup" as "1" or "0". A file that does not exist yet is
// first created holding only the UTF-16LE byte-order mark, so the file goes
// on in UTF-16. Throws SettingsFileError with "Cannot create file "%s". %s"
// or "Unable to write to %s".
void SaveSettings(const std::string& fileName, const TUserSettings& settings);

}  // namespace vm
