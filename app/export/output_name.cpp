/*
 * Derives output names by text alone, without looking at the disk. All the functions that change a
 * name find its extension through ExtensionStart, so they agree on what counts as one.
 */
#include "app/export/output_name.h"

namespace vm {

namespace {

// Where the extension starts, or npos. Windows names separate folders with
// "\" and drives with ":"; on Linux "/" separates folders too, so a "." in
// a folder's name never counts.
std::string::size_type ExtensionStart(const std::string& name) {
    const auto dot = name.find_last_of('.');
    const auto separator = name.find_last_of("\\:/");
    // In "a.b/song" the dot at 1 lies before the separator at 3, so the name has no extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return std::string::npos;
    return dot;
}

}  // namespace

std::string FormatExtension(SaveFormat format) {
    switch (format) {
        case SaveFormat::MP3:
            return ".mp3";
        case SaveFormat::Opus:
            return ".opus";
        case SaveFormat::Flac:
            return ".flac";
        case SaveFormat::WAV:
            return ".wav";
    }
    return ".wav";
}

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
    // With npos as the length, substr keeps the whole name and the extension is appended.
    return name.substr(0, ExtensionStart(name)) + extension;
}

std::string AdjustOutputFileExtension(const std::string& outputName, SaveFormat format) {
    // Without this an empty field would turn into a bare ".wav".
    if (outputName.empty()) return outputName;
    return ReplaceExtension(outputName, FormatExtension(format));
}

std::string VorimendedName(const std::string& inputName) {
    const auto start = ExtensionStart(inputName);
    const std::string ownExtension = start == std::string::npos ? "" : inputName.substr(start);
    return ReplaceExtension(inputName, " - Vorimended" + ownExtension);
}

std::string DefaultOutputName(const std::string& inputName, SaveFormat format) {
    // For FLAC, song.mp3 first becomes "song - Vorimended.mp3", then "song - Vorimended.flac".
    return AdjustOutputFileExtension(VorimendedName(inputName), format);
}

}  // namespace vm
