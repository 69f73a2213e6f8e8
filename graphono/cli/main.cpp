// The `graphono` command: pictures of audio files through the picture
// library's exported functions, as any host would draw them.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "graphono/cli/command_support.h"
#include "graphono/cli/picture_command.h"
#include "graphono/cli/spectrogram_command.h"

namespace {

void PrintUsage(std::FILE* out) {
    using graphono::cli::PictureCommand;
    using graphono::cli::SpectrogramCommand;
    std::fprintf(out, "Usage: graphono %s\n       graphono %s\n       graphono --help\n",
                 PictureCommand::Synopsis, SpectrogramCommand::Synopsis);
    std::fprintf(out, "\npicture: %s\n\nOptions:\n", PictureCommand::Summary);
    PictureCommand::PrintOptions(out);
    std::fprintf(out, "\nspectrogram: %s\n\nOptions:\n", SpectrogramCommand::Summary);
    SpectrogramCommand::PrintOptions(out);
}

// One line per mistake; the options are one --help away.
int UsageFailure(const std::string& reason) {
    std::fprintf(stderr, "graphono: %s (see graphono --help)\n", reason.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageFailure("no command given");
    // --help anywhere before "--", after which only file names follow.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (std::strcmp(argv[1], "picture") == 0) return graphono::cli::PictureCommand::Run(args);
        if (std::strcmp(argv[1], "spectrogram") == 0)
            return graphono::cli::SpectrogramCommand::Run(args);
        return UsageFailure(std::string("unknown command '") + argv[1] + "'");
    } catch (const graphono::cli::UsageError& error) {
        return UsageFailure(error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "graphono: %s\n", error.what());
        return 1;
    }
}
