// JSON text that carries any bytes in its strings. File names on Linux are
// bytes, not text, and a report must give them back exactly:
//  - valid UTF-8 passes through as it is (quotes, backslashes and control
//    characters escaped as JSON requires);
//  - each byte that is not part of valid UTF-8 is written as the escape of
//    a lone low surrogate, byte b (0x80 to 0xFF) as \udc80 to \udcff, that is
//    U+DC00 + b, the mapping our UTF-8/UTF-16 conversion uses for the same
//    bytes.
// No valid UTF-8 text contains a surrogate, so a reader tells the two apart:
// Python's json module with .encode("utf-8", "surrogateescape") gets the
// original bytes back, and so does any reader that maps a lone U+DC80 to
// U+DCFF back to its byte.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vm {

// The JSON string literal, quotes included, for `bytes`.
std::string JsonString(std::string_view bytes);

// `value` as compact JSON text with every string (keys too) written by
// JsonString, so no content can make it fail. Arrays at nesting depth
// `lineDepth` (the value itself is depth 0) put each element on a line of
// its own; -1 puts nothing on its own line.
std::string JsonText(const nlohmann::ordered_json& value, int lineDepth = -1);

}  // namespace vm
