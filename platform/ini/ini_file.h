// A profile file: "[Section]" lines followed by "key=value" lines. Section and
// key names match without regard to ASCII letter case; the first of several
// equal names wins. Every write goes straight to the file and leaves all other
// lines (comments, unknown sections and keys, blank lines) as they were.
//
// Files are UTF-8 or UTF-16, told apart as a Windows profile reader tells
// them: by their byte-order mark (EF BB BF, FF FE for little-endian, FE FF
// for big-endian), else by the zero bytes that UTF-16 text is full of; a file
// keeps its encoding, mark and line ending when it is written. A file whose
// text holds NUL or other control characters is no text at all: it reads as
// empty and is never written. Texts in and out of this class are UTF-8.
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
    // The file at path; a missing or unreadable file, or anything that is
    // not a regular file, reads as empty and is never opened for reading.
    explicit TIniFile(std::string path);
    // Memory-only, starting from the bytes of a file.
    static TIniFile FromBytes(std::string_view bytes);

    // False when the file's bytes are no text (binary data, say); such a file
    // reads as empty and every write to it fails, leaving it as it was.
    bool IsText() const { return FText; }

    // The value with surrounding blanks and one pair of enclosing quotes
    // removed; def when the section or key is missing or the value empty.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // def also when the value is not integer text (ParseInteger).
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // True when the integer value is not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Sets the key, adding the section or key when missing, and saves the
    // file. False when the file could not be written (it is no text, or no
    // regular file), or when a name or the value cannot be held on one line;
    // the memory copy then stays unchanged.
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
    enum class TEncoding { Utf8, Utf8Bom, Utf16Le, Utf16LeNoBom, Utf16Be, Utf16BeNoBom };
    static TEncoding Detect(std::string_view bytes);
    static std::string_view Bom(TEncoding encoding);

    std::string FNewline = "\n";
    TEncoding FEncoding = TEncoding::Utf8;
    bool FText = true;
};

}  // namespace vm::ini
