// Reading the exported functions' request block.
#pragma once

#include <string>

#include "graphono.h"
#include "graphono/properties/picture_properties.h"
#include "graphono/properties/store_property.h"

namespace graphono {

// The source a request names: "BASSCHANNEL:" and the channel handle in
// unsigned decimal when `Channel` is nonzero, else `SourceFileName`.
std::u16string SourceName(const TGraphonoRequest& request);

// Copies the request block's fields that `exportMask` reads into `settings`,
// each by its property's rule.
void CopyRequest(const TGraphonoRequest& request, TPictureSettings& settings, unsigned exportMask);

}  // namespace graphono
