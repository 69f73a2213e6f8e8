#include "app/batch/json_text.h"

#include <cstdint>
#include <cstdio>

namespace vm {

namespace {

using Json = nlohmann::ordered_json;

// The length of the well-formed UTF-8 sequence that `bytes` starts with, or
// 0 when its first byte starts none. Overlong forms, surrogates and code
// points above U+10FFFF are not well-formed: the second byte's range
// depends on the first, every later byte is 80 to BF.
size_t SequenceLength(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = at(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    return length;
}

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
        if (const size_t length = SequenceLength(bytes.substr(i))) {
            i += length;
            continue;
        }
        endRun(i);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\udc%02x", unsigned(static_cast<uint8_t>(bytes[i])));
        text += escape;
        runStart = ++i;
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
