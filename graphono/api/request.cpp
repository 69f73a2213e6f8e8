#include "graphono/api/request.h"

namespace graphono {

std::u16string Utf16Text(const char16_t* text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string SourceName(const TGraphonoRequest& request) {
    if (request.Channel == 0) return Utf16Text(request.SourceFileName);
    std::u16string name = u"BASSCHANNEL:";
    for (char c : std::to_string(request.Channel)) name.push_back(static_cast<char16_t>(c));
    return name;
}

void CopyRequest(const TGraphonoRequest& request, TPictureSettings& settings, unsigned exportMask) {
    for (const TPictureProperty& property : PictureProperties) {
        if ((property.Exports & exportMask) == 0) continue;
        std::visit([&](auto field) { StoreProperty(property, settings, request.*field.Request); },
                   property.Field);
    }
}

}  // namespace graphono
