// Saving a long stereo document in each format, beside the ffmpeg tool
// encoding the same float input to the same format and settings:
//   bench_save [minutes]      (default 10)
// The goal is at most 1.2x ffmpeg's time for every format.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/document/loader.h"
#include "app/export/save.h"
#include "bench_support.h"

namespace {

struct Case {
    const char* name;
    vm::SaveFormat format;
    const char* ffmpegArgs;  // what ffmpeg needs for the same file
};

constexpr double kGoal = 1.2;

// The music signal as a float WAV file: the document to save.
std::string MakeFixture(int minutes) {
    const std::string path =
        vmbench::FixtureFolder() + "/save-" + std::to_string(minutes) + "min.wav";
    vmbench::MakeOnce(path, vmbench::MusicInput(minutes), "-c:a pcm_f32le");
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_save [minutes]\n");
        return 2;
    }
    // The same settings as the saved files: 32-bit integer WAV, 24-bit FLAC
    // at the default compression, constant 320 kbit/s MP3, and Opus at 48 kHz
    // at about the bit rate that libsndfile's default gives stereo (the size
    // columns show how close).
    const Case cases[] = {
        {"wav", vm::SaveFormat::WAV, "-c:a pcm_s32le"},
        {"flac", vm::SaveFormat::Flac, "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24"},
        {"mp3", vm::SaveFormat::MP3, "-c:a libmp3lame -b:a 320k"},
        {"opus", vm::SaveFormat::Opus, "-c:a libopus -b:a 128k -ar 48000"},
    };
    constexpr int kRuns = 3;
    const std::string input = MakeFixture(minutes);
    const std::string out = vmbench::FixtureFolder() + "/save-out";
    vm::TSession session;
    vm::NullProgress quiet;
    if (vm::Load(input, session, quiet).message.shown() || !session.CurrentFile) {
        std::fprintf(stderr, "cannot load %s\n", input.c_str());
        return 1;
    }
    // The sizes show whether both encoders worked at the same settings.
    std::printf("%-5s %10s %10s %7s %7s %11s %11s\n", "file", "ffmpeg s", "save s", "ratio", "goal",
                "ffmpeg MiB", "save MiB");
    bool allMet = true;
    for (const Case& c : cases) {
        const std::string target = out + "." + c.name;
        const double ffmpeg =
            vmbench::MedianSeconds("ffmpeg -nostdin -v error -y -i " + vmbench::ShellQuote(input) +
                                       " " + c.ffmpegArgs + " " + vmbench::ShellQuote(target),
                                   kRuns);
        const double ffmpegMiB = double(std::filesystem::file_size(target)) / (1024.0 * 1024.0);
        const auto save = vmbench::MedianInChild(
            [&] {
                vm::NoTagTransfer noTags;
                vm::NullProgress progress;
                if (!vm::Save(session, vm::SaveRequest{input, target, c.format, false}, noTags,
                              progress)
                         .saved)
                    std::_Exit(1);
            },
            kRuns);
        const double saveMiB = double(std::filesystem::file_size(target)) / (1024.0 * 1024.0);
        const double ratio = save.seconds / ffmpeg;
        const bool met = ratio <= kGoal;
        allMet = allMet && met;
        std::printf("%-5s %10.3f %10.3f %6.2fx %6.1fx %11.1f %11.1f%s\n", c.name, ffmpeg,
                    save.seconds, ratio, kGoal, ffmpegMiB, saveMiB, met ? "" : "  (goal missed)");
        std::filesystem::remove(target);
    }
    return allMet ? 0 : 1;
}
