#include "platform/ini/ini_file.h"

#include <charconv>
#include <cstdio>

#include "vorimend/utf.h"

namespace vm::ini {

namespace {

constexpr size_t npos = std::string::npos;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The name of a "[Section]" line; nothing for any other line. A missing
// closing bracket takes the rest of the line, as the profile functions do.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

struct TKeyLine {
    std::string_view key;
    std::string_view value;
};

// A "key=value" line; comments (";"), section lines and lines without "="
// are none.
std::optional<TKeyLine> KeyLine(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == npos) return std::nullopt;
    return TKeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return Utf16ToUtf8(units);
}

// A byte that does not start a well-formed sequence is U+FFFD on its own.
std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t unit : Utf8ToUtf16(text)) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    }
    return out;
}

bool OneLine(std::string_view s) {
    return s.find_first_of("\r\n") == npos;
}

}  // namespace

std::optional<int32_t> ParseInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        uint32_t pattern = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pattern, 16);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return static_cast<int32_t>(pattern);
    }
    // from_chars takes a minus sign but no plus sign.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

TIniFile::TIniFile(std::string path) {
    // Whatever cannot be read (no file, a folder, no permission) reads as
    // empty; writing then tells whether the place is usable.
    std::string bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
        std::fclose(in);
    }
    *this = FromBytes(bytes);
    FPath = std::move(path);
}

TIniFile TIniFile::FromBytes(std::string_view bytes) {
    TIniFile file;
    std::string text;
    if (bytes.starts_with(kUtf16LeBom)) {
        file.FEncoding = TEncoding::Utf16Le;
        text = Utf16LeToUtf8(bytes.substr(kUtf16LeBom.size()));
    } else if (bytes.starts_with(kUtf8Bom)) {
        file.FEncoding = TEncoding::Utf8Bom;
        text = bytes.substr(kUtf8Bom.size());
    } else {
        text = bytes;
    }
    // Lines end with CR LF, LF or a lone CR; the first ending found is the
    // one the file is written back with.
    bool newlineSeen = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (!newlineSeen) {
            file.FNewline = crlf ? "\r\n" : std::string(1, text[i]);
            newlineSeen = true;
        }
        file.FLines.emplace_back(text, start, i - start);
        if (crlf) ++i;
        start = i + 1;
    }
    if (start < text.size()) file.FLines.emplace_back(text, start);
    return file;
}

TIniFile::TLocation TIniFile::Find(std::string_view section, std::string_view key) const {
    TLocation at{npos, npos};
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (const auto name = SectionName(FLines[i])) {
            if (at.sectionLine != npos) break;  // the section ended
            if (SameName(*name, section)) at.sectionLine = i;
        } else if (at.sectionLine != npos) {
            const auto line = KeyLine(FLines[i]);
            if (line && SameName(line->key, key)) {
                at.keyLine = i;
                break;
            }
        }
    }
    return at;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    const TLocation at = Find(section, key);
    if (at.keyLine == npos) return std::string(def);
    std::string_view value = KeyLine(FLines[at.keyLine])->value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value.empty() ? std::string(def) : std::string(value);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    return ParseInteger(ReadString(section, key, "")).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const bool keyFits = !Trim(key).empty() && key.find('=') == npos && !SectionName(key) &&
                         Trim(key).front() != ';';
    if (!OneLine(section) || section.find(']') != npos || !OneLine(key) || !keyFits ||
        !OneLine(value))
        return false;

    const std::vector<std::string> before = FLines;
    const std::string line = std::string(key) + "=" + std::string(value);
    const TLocation at = Find(section, key);
    if (at.keyLine != npos) {
        FLines[at.keyLine] = line;
    } else if (at.sectionLine != npos) {
        // After the section's last non-blank line, so the blank lines that
        // separate it from the next section stay where they are.
        size_t end = at.sectionLine + 1;
        while (end < FLines.size() && !SectionName(FLines[end])) ++end;
        while (end > at.sectionLine + 1 && Trim(FLines[end - 1]).empty()) --end;
        FLines.insert(FLines.begin() + std::ptrdiff_t(end), line);
    } else {
        FLines.push_back("[" + std::string(section) + "]");
        FLines.push_back(line);
    }
    if (Save()) return true;
    FLines = before;
    return false;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

std::string TIniFile::Bytes() const {
    std::string text;
    for (const std::string& line : FLines) text += line + FNewline;
    switch (FEncoding) {
        case TEncoding::Utf16Le:
            return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text);
        case TEncoding::Utf8Bom:
            return std::string(kUtf8Bom) + text;
        case TEncoding::Utf8:
            break;
    }
    return text;
}

bool TIniFile::Save() const {
    if (!FPath) return true;
    std::FILE* out = std::fopen(FPath->c_str(), "wb");
    if (!out) return false;
    const std::string bytes = Bytes();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace vm::ini
