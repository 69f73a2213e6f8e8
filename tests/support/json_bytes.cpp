#include "json_bytes.h"

#include <stdexcept>

namespace vmtest {

namespace {

[[noreturn]] void Bad(const std::string& why) {
    throw std::runtime_error("not a JSON string: " + why);
}

// Takes exactly four digits of either case and leaves `at` after them: 00e9 gives 0xE9.
unsigned Hex4(std::string_view json, size_t& at) {
    if (at + 4 > json.size()) Bad("short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = json[at++];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= unsigned(c - 'A' + 10);
        else
            Bad("bad hex digit");
    }
    return value;
}

// The lead byte tells the length and each later byte carries six bits: 0xE9 becomes C3 A9, 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string JsonStringBytes(std::string_view json, size_t& at) {
    if (at >= json.size() || json[at] != '"') Bad("no opening quote");
    ++at;
    std::string out;
    while (true) {
        if (at >= json.size()) Bad("no closing quote");
        // Unsigned, so that bytes from 0x80 up are not taken for control characters below and pass
        // through unchanged.
        const unsigned char c = static_cast<unsigned char>(json[at++]);
        if (c == '"') return out;
        if (c < 0x20) Bad("raw control character");
        if (c != '\\') {
            out += char(c);
            continue;
        }
        if (at >= json.size()) Bad("escape at the end");
        const char e = json[at++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = Hex4(json, at);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // Near the end substr gives a shorter view, so cut-off input fails this
                    // comparison.
                    if (json.substr(at, 2) != "\\u") Bad("high surrogate alone");
                    at += 2;
                    const unsigned low = Hex4(json, at);
                    if (low < 0xDC00 || low > 0xDFFF) Bad("high surrogate alone");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
                    out += char(cp - 0xDC00);  // a byte that was not UTF-8
                    // Leaves the switch before AppendUtf8, which would write 0x80 as the two bytes
                    // C2 80.
                    break;
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    Bad("lone surrogate outside DC80..DCFF");
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                Bad("unknown escape");
        }
    }
}

std::string JsonMemberBytes(std::string_view json, const std::string& key) {
    const std::string name = "\"" + key + "\":";
    // A plain text search that takes the first match at whatever depth; the value must follow the
    // colon without a space.
    size_t at = json.find(name);
    if (at == std::string_view::npos) throw std::runtime_error("no member " + key);
    at += name.size();
    return JsonStringBytes(json, at);
}

}  // namespace vmtest
