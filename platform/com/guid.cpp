/*
 * Converts identifiers between their binary form and the braced text of 38 characters. The first
 * three fields are handled as numbers, so the text does not depend on the machine's byte order;
 * the last eight bytes follow in array order.
 */
#include <cstdio>

#include "platform/com/com.h"

namespace vm::com {

std::string GuidText(const GUID& id) {
    // 38 characters and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1,
                  id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                  id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

std::optional<GUID> ParseGuid(std::string_view text) {
    if (text.size() != 38) return std::nullopt;
    GUID id{};
    // A cursor shared by `hex` and `dash`, starting after the brace. Each moves it on, so the
    // order of the && chain below is the layout of the text.
    std::size_t at = 1;
    auto hex = [&](int digits, auto& out) {
        uint64_t value = 0;
        for (int i = 0; i < digits; ++i, ++at) {
            const char c = text[at];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
            if (d < 0) return false;
            value = value * 16 + static_cast<uint64_t>(d);
        }
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        return true;
    };
    auto dash = [&] { return text[at++] == '-'; };
    bool ok = text.front() == '{' && text.back() == '}' && hex(8, id.Data1) && dash() &&
              hex(4, id.Data2) && dash() && hex(4, id.Data3) && dash() && hex(2, id.Data4[0]) &&
              hex(2, id.Data4[1]) && dash();
    for (int i = 2; ok && i < 8; ++i) ok = hex(2, id.Data4[i]);
    if (!ok) return std::nullopt;
    return id;
}

}  // namespace vm::com
