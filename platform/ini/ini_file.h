// A profile file: "[Section]" lines followed by "key=value" lines. Section and
// key names match without regard to ASCII letter case; the first of several
// equal names wins. Every write goes straight to the file and leaves all other
// lines (comments, unknown sections and keys, blank lines) as they were.
//
// Files are UTF-8 (with or without a byte-order mark) or UTF-16 little-endian
// with the byte-order mark FF FE; a file keeps its encoding and its line
// ending when it is written. Texts in and out of this class are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::ini {

// Integer text as profile files hold it: decimal with an optional sign, or
// hexadecimal after "0x" (up to eight digits, taken as a 32-bit pattern, so
// "0xFFFFFFFF" is -1). Anything else, or a value out of range, is nothing.
std::optional<int32_t> ParseInteger(std::string_view text);

class TIniFile {
  public:
    // A file that lives only in memory: writes always succeed.
    TIniFile() = default;
    // The file at path; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string path);
    // Memory-only, starting from the bytes of a file.
    static TIniFile FromBytes(std::string_view bytes);

    // The value with surrounding blanks and one pair of enclosing quotes
    // removed; def when the section or key is missing or the value empty.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // def also when the value is not integer text (ParseInteger).
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // True when the integer value is not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Sets the key, adding the section or key when missing, and saves the
    // file. False when the file could not be written, or when a name or the
    // value cannot be held on one line; the memory copy then stays unchanged.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // The whole file as it is written: encoding, byte-order mark and all.
    std::string Bytes() const;

  private:
    struct TLocation {
        size_t sectionLine;  // the "[...]" line; npos when the section is missing
        size_t keyLine;      // npos when the key is missing
    };
    TLocation Find(std::string_view section, std::string_view key) const;
    bool Save() const;

    std::optional<std::string> FPath;
    std::vector<std::string> FLines;  // UTF-8, without line endings
    std::string FNewline = "\n";
    enum class TEncoding { Utf8, Utf8Bom, Utf16Le } FEncoding = TEncoding::Utf8;
};

}  // namespace vm::ini
