#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "vorimend/utf.h"

namespace vm::ini {

namespace {

constexpr size_t npos = std::string::npos;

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

// UTF-16 big-endian as little-endian, and back; an odd last byte is dropped.
std::string SwapBytePairs(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) out += {bytes[i + 1], bytes[i]};
    return out;
}

// Text holds no NUL and no control character that editors do not write:
// below the space only tab, line feed, vertical tab, form feed, carriage
// return and the old end-of-file mark 0x1A are allowed. Anything else is a
// binary file, or text in an encoding that was not recognised.
bool HoldsOnlyText(std::string_view text) {
    for (const char c : text) {
        const auto byte = uint8_t(c);
        if (byte < 0x20 && (byte < '\t' || byte > '\r') && byte != 0x1A) return false;
    }
    return true;
}

// The bytes of the regular file at path; nothing for anything else. The
// path's status is looked at before it is opened, so a FIFO is never waited
// on and a device never read.
std::string RegularFileBytes(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string bytes;
    // Checked again on what was opened: the path may have changed meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) bytes.append(buffer, size_t(n));
        if (n < 0) bytes.clear();
    }
    ::close(fd);
    return bytes;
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
    // Whatever cannot be read (no file, a folder, a FIFO, no permission)
    // reads as empty; writing then tells whether the place is usable.
    *this = FromBytes(RegularFileBytes(path));
    FPath = std::move(path);
}

TIniFile::TEncoding TIniFile::Detect(std::string_view bytes) {
    for (const TEncoding encoding : {TEncoding::Utf8Bom, TEncoding::Utf16Le, TEncoding::Utf16Be})
        if (bytes.starts_with(Bom(encoding))) return encoding;
    // Without a mark, UTF-16 shows itself by its zero bytes: the high byte of
    // every character below U+0100 is 0. UTF-16 it is when at least half of
    // the characters have a zero high byte, and their low bytes hold fewer
    // zeros; a binary file, zeros everywhere, stays 8-bit and fails as text.
    if (bytes.size() % 2 != 0) return TEncoding::Utf8;
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        evenZeros += bytes[i] == 0;
        oddZeros += bytes[i + 1] == 0;
    }
    const size_t units = bytes.size() / 2;
    if (oddZeros * 2 >= units && oddZeros > evenZeros) return TEncoding::Utf16LeNoBom;
    if (evenZeros * 2 >= units && evenZeros > oddZeros) return TEncoding::Utf16BeNoBom;
    return TEncoding::Utf8;
}

std::string_view TIniFile::Bom(TEncoding encoding) {
    switch (encoding) {
        case TEncoding::Utf8Bom:
            return "\xEF\xBB\xBF";
        case TEncoding::Utf16Le:
            return "\xFF\xFE";
        case TEncoding::Utf16Be:
            return "\xFE\xFF";
        default:
            return "";
    }
}

TIniFile TIniFile::FromBytes(std::string_view bytes) {
    TIniFile file;
    file.FEncoding = Detect(bytes);
    bytes.remove_prefix(Bom(file.FEncoding).size());
    std::string text;
    switch (file.FEncoding) {
        case TEncoding::Utf16Le:
        case TEncoding::Utf16LeNoBom:
            text = Utf16LeToUtf8(bytes);
            break;
        case TEncoding::Utf16Be:
        case TEncoding::Utf16BeNoBom:
            text = Utf16LeToUtf8(SwapBytePairs(bytes));
            break;
        case TEncoding::Utf8:
        case TEncoding::Utf8Bom:
            text = bytes;
            break;
    }
    if (!HoldsOnlyText(text)) {
        file.FText = false;
        return file;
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
    // Writing would replace what is no profile file with one.
    if (!FText) return false;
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
    std::string bytes(Bom(FEncoding));
    switch (FEncoding) {
        case TEncoding::Utf16Le:
        case TEncoding::Utf16LeNoBom:
            return bytes + Utf8ToUtf16Le(text);
        case TEncoding::Utf16Be:
        case TEncoding::Utf16BeNoBom:
            return bytes + SwapBytePairs(Utf8ToUtf16Le(text));
        case TEncoding::Utf8:
        case TEncoding::Utf8Bom:
            break;
    }
    return bytes + text;
}

bool TIniFile::Save() const {
    if (!FPath) return true;
    // Only a regular file is written: O_NONBLOCK makes a FIFO without a
    // reader fail at once instead of waiting, and it is truncated only once
    // it is known to be a file.
    const int fd = ::open(FPath->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    struct stat status {};
    bool written = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) == 0;
    const std::string bytes = Bytes();
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            written = false;
    }
    return ::close(fd) == 0 && written;
}

}  // namespace vm::ini
