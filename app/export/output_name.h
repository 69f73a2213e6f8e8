// The output file's name: its default, derived from the input file's name,
// and its extension, which follows the chosen save format.
#pragma once

#include <string>

namespace vm {

enum class SaveFormat { MP3, Opus, Flac, WAV };

// ".mp3", ".opus", ".flac" or ".wav".
std::string FormatExtension(SaveFormat format);

// The name with the part from the last "." that follows the last "\", ":"
// or "/" replaced by `extension`; without such a ".", the name with
// `extension` appended.
std::string ReplaceExtension(const std::string& name, const std::string& extension);

// The output name field's text after a change of format: empty stays empty,
// anything else gets the format's extension.
std::string AdjustOutputFileExtension(const std::string& outputName, SaveFormat format);

// The input name with " - Vorimended" before its own extension (song.mp3
// gives "song - Vorimended.mp3"), as the input picker leaves the field.
std::string VorimendedName(const std::string& inputName);

// The output name that a change of the input name field gives: the
// Vorimended name with the format's extension.
std::string DefaultOutputName(const std::string& inputName, SaveFormat format);

}  // namespace vm
