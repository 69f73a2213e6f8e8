// Reading back the strings of the reports: a JSON string literal decoded to
// the bytes it stands for, where a lone \udc80..\udcff stands for the byte
// 0x80..0xFF that was not valid UTF-8. Written apart from the program's
// encoder, as a reader of the reports would write it.
#pragma once

#include <string>
#include <string_view>

namespace vmtest {

// Decodes the literal that starts at json[at] (its opening quote) and moves
// `at` past its closing quote. Throws std::runtime_error on anything that is
// no JSON string literal: a raw control character, a bad escape, a high
// surrogate without its low half, or a lone surrogate outside DC80..DCFF.
std::string JsonStringBytes(std::string_view json, size_t& at);

// The value of the first member named `key` in `json` (a string value).
std::string JsonMemberBytes(std::string_view json, const std::string& key);

}  // namespace vmtest
