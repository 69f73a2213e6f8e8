// UTF-8, UTF-16 and code points, in the two ways this system needs them.
//
// Text (captions, settings files, drawn strings) is read leniently: each byte
// that does not start a well-formed UTF-8 sequence, and each unpaired
// surrogate in UTF-16, reads as U+FFFD. Well-formed means the shortest form,
// no encoded surrogates, nothing past U+10FFFF; a byte that starts a bad or
// cut-off sequence is replaced on its own and reading goes on at the next
// byte, so every further byte of that sequence is judged again by itself.
//
// File names are bytes on Linux and must arrive unchanged on the other side
// of the picture library's UTF-16 interface. The same decoding applies, but
// each byte b that is not part of well-formed UTF-8 (always 0x80 or above)
// becomes the lone low surrogate U+DC00 + b, U+DC80 to U+DCFF, and turns back
// into that byte on the way out. Bytes -> UTF-16 -> bytes is therefore the
// identity for any name. On the way out, an unpaired surrogate outside
// U+DC80..U+DCFF names no byte and becomes U+FFFD, as in text: it cannot come
// from a Linux name, so it cannot name an existing file either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of the well-formed UTF-8 sequence at text[i], moving i past
// it; nothing when the byte at i starts no such sequence, moving i past that
// byte only.
inline std::optional<char32_t> ReadUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 1) return text[i++];
    if (length == 0 || text.size() - i < length) {
        ++i;
        return std::nullopt;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++i;
        return std::nullopt;
    }
    i += length;
    return c;
}

// The code point, or the unpaired surrogate, at text[i], moving i past it.
inline char32_t ReadUtf16(std::u16string_view text, std::size_t& i) {
    const char32_t unit = text[i++];
    if (unit >= 0xD800 && unit < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
    return unit;
}

inline bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c < 0xE000;
}

// A code point below U+110000 that is no surrogate.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Any code point, or a lone surrogate as one unit.
inline void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

namespace utf_detail {

// Lone surrogates that stand for the bytes 0x80 to 0xFF of a file name.
inline constexpr char32_t kEscapeBase = 0xDC00;

inline std::u16string ToUtf16(std::string_view text, bool escapeBytes) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::optional<char32_t> c = ReadUtf8(text, i);
        AppendUtf16(out, c ? *c : escapeBytes ? kEscapeBase + byte : kReplacementCharacter);
    }
    return out;
}

inline std::string FromUtf16(std::u16string_view text, bool escapedBytes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = ReadUtf16(text, i);
        if (escapedBytes && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF)
            out += static_cast<char>(c - kEscapeBase);
        else
            AppendUtf8(out, IsSurrogate(c) ? kReplacementCharacter : c);
    }
    return out;
}

}  // namespace utf_detail

// Text, U+FFFD for what is malformed.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    return utf_detail::ToUtf16(text, false);
}
inline std::string Utf16ToUtf8(std::u16string_view text) {
    return utf_detail::FromUtf16(text, false);
}
inline std::u32string Utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        out += ReadUtf8(text, i).value_or(kReplacementCharacter);
    return out;
}

// File names, byte for byte.
inline std::u16string FileNameToUtf16(std::string_view name) {
    return utf_detail::ToUtf16(name, true);
}
inline std::string FileNameFromUtf16(std::u16string_view name) {
    return utf_detail::FromUtf16(name, true);
}

}  // namespace vm
