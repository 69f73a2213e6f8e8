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
    std::string path =
        vmbench::FixtureFolder() + "/music-" + std::to_string(minutes) + "min." + c.name;
    if (std::filesystem::exists(path)) return path;
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    // Two voices with slow modulation and a little noise: enough variety for
    // the encoders to work as they do on music.
    std::string source =
        "aevalsrc=exprs='0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.3*t))+0.2*sin(2*PI*331*t+sin(t))"
        "+0.05*(random(0)-0.5)|0.3*sin(2*PI*277*t)+0.2*sin(2*PI*440*t)*(0.5+0.5*sin(t))"
        "+0.05*(random(1)-0.5)':s=44100:d=" +
        std::to_string(minutes * 60);
    vmbench::Run("ffmpeg -nostdin -v error -y -f lavfi -i " + vmbench::ShellQuote(source) + " " +
                 c.codec + " " + vmbench::ShellQuote(path + ".part.") + c.name +
                 " && mv " + vmbench::ShellQuote(path + ".part.") + c.name + " " +
                 vmbench::ShellQuote(path));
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
