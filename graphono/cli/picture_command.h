// `graphono picture IN -o OUT.png [options]`: a waveform picture of an audio
// file, written as PNG through the library's exported functions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace graphono::cli {

class PictureCommand {
  public:
    static constexpr const char* Synopsis = "picture IN -o OUT.png [options]";
    static constexpr const char* Summary = "draw the waveform of the audio file IN as a PNG";
    static void PrintOptions(std::FILE* out);
    // Returns the exit status: 0, or the library's result code (1, 3 to 9).
    static int Run(const std::vector<std::string>& args);
};

}  // namespace graphono::cli
