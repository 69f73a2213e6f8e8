// The program's version as the status bar shows it, read from the version
// record that the build embeds in the executable.
#pragma once

#include <string>

namespace vm::ui {

inline constexpr const char* UnknownVersionText = "Unknown version";

// The record's key: the value follows it after one NUL byte and ends with the
// next. Spelled out in one piece only in the record itself.
inline constexpr const char* VersionRecordSection = "StringFileInfo\\040904E4\\";
inline constexpr const char* VersionRecordKey = "FileVersion";

// The "FileVersion" of the executable at executablePath, or "Unknown
// version" when the file cannot be read, holds no record or an empty value.
std::string GetFileVersionText(const std::string& executablePath);

// The running program's own executable.
std::string ExecutablePath();

}  // namespace vm::ui
