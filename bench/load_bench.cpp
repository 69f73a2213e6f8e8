// Loading a long recording into the repair document, beside one plain
// decode by the ffmpeg tool of the same file:
//   bench_load [minutes]      (default 10)
// Loading decodes the file once to learn its exact length and once more per
// channel, so the budget is a multiple of one decode: 3.0x for MP3, 2.5x for
// FLAC. Peak memory may exceed the document itself by at most 64 MiB.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/document/loader.h"
#include "bench_support.h"
#include "vorimend_audio.h"

namespace {

struct Case {
    const char* name;
    const char* codec;
    double budget;
};

std::string MakeFixture(const Case& c, int minutes) {
    const std::string path = vmbench::MusicFixturePath(minutes, c.name);
    vmbench::MakeOnce(path, vmbench::MusicInput(minutes), c.codec);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_load [minutes]\n");
        return 2;
    }
    const Case cases[] = {{"mp3", "-c:a libmp3lame -b:a 192k", 3.0},
                          {"flac", "-c:a flac -sample_fmt s16", 2.5}};
    constexpr int kRuns = 3;
    std::printf("%-5s %12s %12s %7s %7s %12s %12s %8s\n", "file", "ffmpeg s", "load s", "ratio",
                "goal", "peak MiB", "document MiB", "extra");
    bool allMet = true;
    for (const Case& c : cases) {
        std::string path = MakeFixture(c, minutes);
        double ffmpeg = vmbench::MedianSeconds(
            "ffmpeg -nostdin -v error -i " + vmbench::ShellQuote(path) + " -f f32le -y /dev/null",
            kRuns);
        double documentMiB = 0;
        auto load = vmbench::MedianInChild(
            [&] {
                vm::TSession session;
                vm::NullProgress progress;
                vm::LoadOutcome outcome = vm::Load(path, session, progress);
                if (outcome.message.shown() || !session.CurrentFile) std::_Exit(1);
            },
            kRuns);
        {
            vm::TSession session;
            vm::NullProgress progress;
            vm::Load(path, session, progress);
            for (const auto& stream : session.CurrentFile->Streams)
                documentMiB += double(stream->SampleDataSize + 44) / (1024.0 * 1024.0);
        }
        double ratio = load.seconds / ffmpeg;
        double extra = load.peakMiB - documentMiB;
        bool met = ratio <= c.budget && extra <= 64.0;
        allMet = allMet && met;
        std::printf("%-5s %12.3f %12.3f %6.2fx %6.1fx %12.1f %12.1f %7.1f%s\n", c.name, ffmpeg,
                    load.seconds, ratio, c.budget, load.peakMiB, documentMiB, extra,
                    met ? "" : "  (goal missed)");
    }
    return allMet ? 0 : 1;
}
