// Prepares the audio library for the program: decoder modules first, then
// the "no sound" device. Shared by the window and the command line.
#pragma once

#include <string>
#include <vector>

namespace vm {

// Decoder modules are our own plug-in format (vorimend_audio.h), in files
// named "libvorimend_decoder_<name>.so" beside the program.
inline constexpr const char* DecoderModulePrefix = "libvorimend_decoder_";
inline constexpr const char* DecoderModuleSuffix = ".so";

// The decoder modules in `folder`, by file name in name order.
std::vector<std::string> DecoderModules(const std::string& folder);

// Loads the decoder modules found beside the running program; one that
// cannot be loaded is skipped silently, its formats are then simply not
// decodable. The device result is not checked: the program only decodes and
// never plays.
void StartAudio();

}  // namespace vm
