// The `graphono` command: pictures of audio files through the picture
// library's exported functions, as any host would draw them.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "graphono/cli/picture_command.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "Usage: graphono %s\n       graphono --help\n\n  %s\n\nOptions:\n",
                 graphono::cli::PictureCommand::Synopsis, graphono::cli::PictureCommand::Summary);
    graphono::cli::PictureCommand::PrintOptions(out);
}

// One line per mistake; the options are one --help away.
int UsageFailure(const std::string& reason) {
    std::fprintf(stderr, "graphono: %s (see graphono --help)\n", reason.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageFailure("no command given");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    if (std::strcmp(argv[1], "picture") != 0)
        return UsageFailure(std::string("unknown command '") + argv[1] + "'");
    try {
        return graphono::cli::PictureCommand::Run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const graphono::cli::UsageError& error) {
        return UsageFailure(error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "graphono: %s\n", error.what());
        return 1;
    }
}
