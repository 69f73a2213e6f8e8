// The `vorimend` command: picks the command named by the first argument and
// hands it the rest.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/cli/info_command.h"
#include "app/cli/params_command.h"
#include "app/cli/repair_command.h"
#include "app/cli/scan_command.h"
#include "app/cli/usage_error.h"
#include "app/detect/bad_sample_error.h"
#include "app/document/audio_startup.h"
#include "vorimend_audio.h"

namespace {

// Plain pointers, to text constants and to a static Run, let the table below be constexpr. What
// `run` returns becomes the exit status.
struct Command {
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

// One row per command.
constexpr Command Commands[] = {
    {"info", vm::cli::InfoCommand::Synopsis, vm::cli::InfoCommand::Summary,
     vm::cli::InfoCommand::Run},
    {"params", vm::cli::ParamsCommand::Synopsis, vm::cli::ParamsCommand::Summary,
     vm::cli::ParamsCommand::Run},
    {"repair", vm::cli::RepairCommand::Synopsis, vm::cli::RepairCommand::Summary,
     vm::cli::RepairCommand::Run},
    {"scan", vm::cli::ScanCommand::Synopsis, vm::cli::ScanCommand::Summary,
     vm::cli::ScanCommand::Run},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "Usage: vorimend COMMAND ARGUMENTS\n       vorimend --help\n\nCommands:\n");
    for (const Command& command : Commands)
        std::fprintf(out, "  %-24s %s\n", command.synopsis, command.summary);
    std::fprintf(out, "\n\"--\" ends the options: every argument after it is a file name.\n");
}

// One line per mistake, then where to learn more; the whole usage would
// bury the lines that matter.
int UsageFailure(const std::vector<std::string>& mistakes) {
    for (const std::string& mistake : mistakes)
        std::fprintf(stderr, "vorimend: %s\n", mistake.c_str());
    std::fprintf(stderr, "Run 'vorimend --help' for the usage.\n");
    return 2;
}

// --help anywhere before "--", where the file names begin.
bool AsksForHelp(int argc, char** argv) {
    // The loop stops at "--", so in `scan -- --help` the last word stays a file name.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    // Asked before the command name is looked up, so --help works even after an unknown command.
    // The usage goes to stdout with status 0 because it was requested, unlike the one printed for
    // an empty command line.
    if (AsksForHelp(argc, argv)) {
        PrintUsage(stdout);
        return 0;
    }
    const std::string name = argv[1];
    for (const Command& command : Commands) {
        if (name != command.name) continue;
        // argc is at least 2 here, so the range is valid, and empty when only the command was
        // given.
        const std::vector<std::string> args(argv + 2, argv + argc);
        // Started only for a known command; help and unknown names return without it.
        vm::StartAudio();
        int status;
        try {
            // UsageError is itself a std::exception, so its handler has to come first: the general
            // one would print only the first mistake, which is all that what() holds, and return 1
            // instead of 2.
            status = command.run(args);
        } catch (const vm::cli::UsageError& error) {
            status = UsageFailure(error.Mistakes());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "vorimend: %s\n", vm::ErrorTextWithPosition(error).c_str());
            status = 1;
        }
        // Reached after a normal return and after either handler; by then the command's local
        // objects, its streams included, are destroyed.
        BASS_Free();
        return status;
    }
    return UsageFailure({"unknown command '" + name + "'"});
}
