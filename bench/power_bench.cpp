// The power overview of a long recording through the picture library, each
// worker mode beside its single-worker mode in one run:
//   bench_power [minutes]      (default 60)
// A stereo 16-bit WAV file drawn as a PNG in modes 0, 1 and 2, at 1182 x 400
// without supersampling and at 4000 x 1000 drawn four times larger. On two
// processors each worker mode must take at most 1 / 1.7 of mode 0's time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "graphono.h"
#include "graphono/properties/picture_properties.h"

namespace {

constexpr int kRuns = 3;
constexpr double kGoal = 1.7;

struct Size {
    int32_t width;
    int32_t height;
    int32_t aaLevel;
};

double Seconds(const std::string& wav, const std::string& png, int32_t mode, const Size& size,
               double& peakMiB) {
    const std::u16string source(wav.begin(), wav.end());
    const std::u16string output(png.begin(), png.end());
    const vmbench::ChildRun run = vmbench::MedianInChild(
        [&] {
            TGraphonoRequest r = graphono::DefaultRequest();
            r.Mode = mode;
            r.Width = size.width;
            r.Height = size.height;
            r.AALevel = size.aaLevel;
            r.SourceFileName = source.c_str();
            r.OutputFileName = output.c_str();
            if (Graphono_CreatePicture(&r) != GRAPHONO_OK) std::_Exit(1);
        },
        kRuns);
    peakMiB = run.peakMiB;
    return run.seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_power [minutes]\n");
        return 2;
    }
    const std::string wav = vmbench::MusicFixturePath(minutes, "wav");
    vmbench::MakeOnce(wav, vmbench::MusicInput(minutes), "-c:a pcm_s16le");
    const std::string outFolder = vmbench::FixtureFolder() + "/pictures";
    std::filesystem::create_directories(outFolder);

    std::printf("%d min stereo 16-bit WAV, median of %d runs\n", minutes, kRuns);
    std::printf("%-16s %5s %10s %9s %7s %10s\n", "size", "mode", "seconds", "speed-up", "goal",
                "peak MiB");
    bool met = true;
    for (const Size size : {Size{1182, 400, 1}, Size{4000, 1000, 4}}) {
        char label[32];
        std::snprintf(label, sizeof label, "%dx%d aa%d", size.width, size.height, size.aaLevel);
        double single = 0;
        for (int32_t mode : {0, 1, 2}) {
            double peak = 0;
            const std::string png =
                outFolder + "/power-" + label + "-mode" + std::to_string(mode) + ".png";
            const double seconds = Seconds(wav, png, mode, size, peak);
            if (mode == 0) {
                single = seconds;
                std::printf("%-16s %5d %10.3f %9s %7s %10.1f\n", label, mode, seconds, "-", "-",
                            peak);
                continue;
            }
            const double speedUp = single / seconds;
            const bool missed = speedUp < kGoal;
            met = met && !missed;
            std::printf("%-16s %5d %10.3f %8.2fx %6.2fx %10.1f%s\n", label, mode, seconds, speedUp,
                        kGoal, peak, missed ? "  (goal missed)" : "");
        }
    }
    return met ? 0 : 1;
}
