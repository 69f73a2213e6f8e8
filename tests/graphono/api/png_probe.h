// Reading back the PNG files the picture library writes: the header's colour
// type, and the pixels as decoded by the ffmpeg tool (a decoder of its own,
// so a test does not read our files through the library that wrote them).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"

namespace vmtest {

// The IHDR colour type: 2 RGB, 3 palette, 6 RGB with alpha; -1 for no PNG.
inline int PngColourType(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 26 || !std::equal(signature, signature + 8, bytes.begin())) return -1;
    return bytes[25];
}

// Pixels as R, G, B, A bytes, rows top-down.
inline std::vector<uint8_t> PngRgba(const std::string& path) {
    const std::string command =
        "ffmpeg -v error -i " + ShellQuote(path) + " -f rawvideo -pix_fmt rgba - 2>/dev/null";
    std::vector<uint8_t> out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.insert(out.end(), buffer, buffer + got);
        pclose(pipe);
    }
    return out;
}

}  // namespace vmtest
