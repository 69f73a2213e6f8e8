#include "app/batch/json_text.h"

#include <cstdint>
#include <cstdio>

#include "vorimend/utf.h"

namespace vm {

namespace {

using Json = nlohmann::ordered_json;

void Write(std::string& text, const Json& value, int depth, int lineDepth) {
    switch (value.type()) {
        case Json::value_t::object: {
            text += '{';
            for (auto member = value.begin(); member != value.end(); ++member) {
                if (member != value.begin()) text += ',';
                text += JsonString(member.key());
                text += ':';
                Write(text, member.value(), depth + 1, lineDepth);
            }
            text += '}';
            return;
        }
        case Json::value_t::array: {
            const bool lines = depth == lineDepth;
            text += '[';
            for (size_t i = 0; i < value.size(); ++i) {
                if (i > 0) text += ',';
                if (lines) text += '\n';
                Write(text, value[i], depth + 1, lineDepth);
            }
            if (lines) text += '\n';
            text += ']';
            return;
        }
        case Json::value_t::string:
            text += JsonString(value.get_ref<const std::string&>());
            return;
        default:  // numbers, true, false, null: nothing in them needs escaping
            text += value.dump();
            return;
    }
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    std::string text = "\"";
    size_t runStart = 0;
    // A run of valid UTF-8 is escaped by the JSON library, so ordinary text
    // reads exactly as the library writes it.
    const auto endRun = [&](size_t end) {
        if (end == runStart) return;
        const std::string run = Json(std::string(bytes.substr(runStart, end - runStart))).dump();
        text.append(run, 1, run.size() - 2);
    };
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t start = i;
        if (ReadUtf8(bytes, i)) continue;
        // The byte at `start` is part of no well-formed sequence; ReadUtf8
        // has moved past that byte alone.
        endRun(start);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\udc%02x",
                      unsigned(static_cast<uint8_t>(bytes[start])));
        text += escape;
        runStart = i;
    }
    endRun(i);
    return text + '"';
}

std::string JsonText(const nlohmann::ordered_json& value, int lineDepth) {
    std::string text;
    Write(text, value, 0, lineDepth);
    return text;
}

}  // namespace vm
