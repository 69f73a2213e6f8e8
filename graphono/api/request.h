// Reading the exported functions' request block, and the UTF-16 texts that
// cross the C ABI.
#pragma once

#include <string>

#include "graphono.h"

namespace graphono {

// A zero-terminated UTF-16 text; a null pointer is an empty text.
std::u16string Utf16Text(const char16_t* text);

// The source a request names: "BASSCHANNEL:" and the channel handle in
// unsigned decimal when `Channel` is nonzero, else `SourceFileName`.
std::u16string SourceName(const TGraphonoRequest& request);

}  // namespace graphono
