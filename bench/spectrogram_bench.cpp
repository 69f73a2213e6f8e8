// Spectrograms of a long recording through the picture library, beside the
// sox and ffmpeg tools drawing the same file, in one run:
//   bench_spectrogram [minutes]      (default 10)
// A 1280 x 720 spectrogram with the default 2048-point FFT of a stereo 16-bit
// WAV file, written as PNG, must take at most 0.5x the faster of
//   sox X -n spectrogram -x 1280 -y 1025 -o out.png   (the same FFT length)
//   ffmpeg -i X -lavfi showspectrumpic=s=1280x720 out.png
// The same for a FLAC of it is reported too, where decoding costs most.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "graphono.h"
#include "graphono/properties/spectogram_settings.h"
#include "vorimend/processors.h"

namespace {

constexpr int kRuns = 3;
// ffmpeg's showspectrumpic takes minutes of processor time for 10 minutes of
// audio: the yardsticks run once.
constexpr int kToolRuns = 1;
constexpr double kGoal = 0.5;

struct Row {
    std::string name;
    double sox;
    double ffmpeg;
    double graphono;
    double peakMiB;
};

Row Compare(const std::string& name, const std::string& input, const std::string& outFolder) {
    const std::string quoted = vmbench::ShellQuote(input);
    const double sox =
        vmbench::MedianSeconds("sox " + quoted + " -n spectrogram -x 1280 -y 1025 -o " +
                                   vmbench::ShellQuote(outFolder + "/sox-" + name + ".png"),
                               kToolRuns);
    const double ffmpeg = vmbench::MedianSeconds(
        "ffmpeg -nostdin -v error -y -i " + quoted + " -lavfi showspectrumpic=s=1280x720 " +
            vmbench::ShellQuote(outFolder + "/ffmpeg-" + name + ".png"),
        kToolRuns);
    const std::u16string source(input.begin(), input.end());
    const std::string out = outFolder + "/graphono-" + name + ".png";
    const std::u16string output(out.begin(), out.end());
    const auto ours = vmbench::MedianInChild(
        [&] {
            TSpectogramRequest r = graphono::SpectogramRequestOf({});
            r.SourceFileName = source.c_str();
            r.OutputFileName = output.c_str();
            if (Graphono_CreateSpectogram(&r) != GRAPHONO_OK) std::_Exit(1);
        },
        kRuns);
    return Row{name, sox, ffmpeg, ours.seconds, ours.peakMiB};
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_spectrogram [minutes]\n");
        return 2;
    }
    const std::string wav = vmbench::MusicFixturePath(minutes, "wav");
    vmbench::MakeOnce(wav, vmbench::MusicInput(minutes), "-c:a pcm_s16le");
    const std::string flac = vmbench::MusicFixturePath(minutes, "flac");
    vmbench::MakeOnce(flac, "-i " + vmbench::ShellQuote(wav), "-c:a flac");
    const std::string outFolder = vmbench::FixtureFolder() + "/spectrograms";
    std::filesystem::create_directories(outFolder);

    std::printf("%d min stereo 44.1 kHz, 1280 x 720, 2048-point FFT, %u processors\n", minutes,
                vm::ProcessorCount());
    std::printf("%-5s %9s %9s %11s %7s %7s %9s\n", "file", "sox s", "ffmpeg s", "graphono s",
                "ratio", "goal", "peak MiB");
    bool met = true;
    for (const Row& row : {Compare("wav", wav, outFolder), Compare("flac", flac, outFolder)}) {
        const double ratio = row.graphono / std::min(row.sox, row.ffmpeg);
        const bool missed = row.name == "wav" && ratio > kGoal;
        met = met && !missed;
        std::printf("%-5s %9.3f %9.3f %11.3f %6.2fx %7s %9.1f%s\n", row.name.c_str(), row.sox,
                    row.ffmpeg, row.graphono, ratio, row.name == "wav" ? "0.50x" : "-", row.peakMiB,
                    missed ? "  (goal missed)" : "");
    }
    return met ? 0 : 1;
}
