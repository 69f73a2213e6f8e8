// `graphono spectrogram IN -o OUT.png [options]`: a spectrogram of an audio
// file, written as PNG through the library's exported functions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace graphono::cli {

class SpectrogramCommand {
  public:
    static constexpr const char* Synopsis = "spectrogram IN -o OUT.png [options]";
    static constexpr const char* Summary =
        "draw the spectrogram of the audio file IN as a PNG, with a progress bar on a terminal";
    static void PrintOptions(std::FILE* out);
    // Returns the exit status: 0, 2 for arguments the library would refuse,
    // or the library's result code (1, 3, 6, 9).
    static int Run(const std::vector<std::string>& args);
};

}  // namespace graphono::cli
