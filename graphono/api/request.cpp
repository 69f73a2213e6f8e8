/*
 * Turns a caller's request block into the library's own values: one function yields the source
 * name as UTF-16 text, the other fills a settings object by walking the property table.
 */
#include "graphono/api/request.h"

#include <string>
#include <variant>

namespace graphono {

std::u16string SourceName(const TGraphonoRequest& request) {
    if (request.Channel == 0) return Utf16Text(request.SourceFileName);
    std::u16string name = u"BASSCHANNEL:";
    for (char c : std::to_string(request.Channel)) name.push_back(static_cast<char16_t>(c));
    return name;
}

void CopyRequest(const TGraphonoRequest& request, TPictureSettings& settings, unsigned exportMask) {
    for (const TPictureProperty& property : PictureProperties) {
        // One shared bit is enough, so a mask of 0 copies nothing.
        if ((property.Exports & exportMask) == 0) continue;
        std::visit([&](auto field) { StoreProperty(property, settings, request.*field.Request); },
                   property.Field);
    }
}

}  // namespace graphono
