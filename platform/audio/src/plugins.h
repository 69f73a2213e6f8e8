#pragma once

#include <cstdint>
#include <string>

namespace vmaudio {

// Loads a decoder module (once; a second load returns the first handle).
// Throws AudioError: BASS_ERROR_FILEOPEN when there is no such file,
// BASS_ERROR_FILEFORM when it is not one of our decoder modules.
uint32_t LoadPlugin(const std::string& name);

}  // namespace vmaudio
