// Waveform pictures of a long recording through the picture library, beside
// the ffmpeg tool drawing the same file:
//   bench_picture [minutes]      (default 60)
// A 1182 x 400 peak picture (mode 3) of a stereo 16-bit WAV file, written as
// PNG, must take at most 0.25x ffmpeg's showwavespic: reading the samples is
// the only real cost. The same for an MP3 of it is only reported, since
// decoding dominates both. Last, the repair program's redraw: a channel over
// a mono float image in memory drawn into a bitmap handle, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "graphono.h"
#include "graphono/properties/picture_properties.h"
#include "vorimend_audio.h"
#include "vorimend_gdi.h"

namespace {

constexpr int kRuns = 3;
constexpr int32_t kWidth = 1182;
constexpr int32_t kHeight = 400;
constexpr double kWavGoal = 0.25;

// The music signal as a 16-bit stereo WAV file, and an MP3 made from that file.
std::string MakeWav(int minutes) {
    const std::string path = vmbench::MusicFixturePath(minutes, "wav");
    vmbench::MakeOnce(path, vmbench::MusicInput(minutes), "-c:a pcm_s16le");
    return path;
}

std::string MakeMp3(int minutes, const std::string& wav) {
    const std::string path = vmbench::MusicFixturePath(minutes, "mp3");
    vmbench::MakeOnce(path, "-i " + vmbench::ShellQuote(wav), "-c:a libmp3lame -b:a 192k");
    return path;
}

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The picture the library draws by default, in mode 3 at the benchmark's size.
TGraphonoRequest PictureRequest() {
    TGraphonoRequest r = graphono::DefaultRequest();
    r.Mode = 3;
    r.Width = kWidth;
    r.Height = kHeight;
    return r;
}

struct Row {
    const char* name;
    double ffmpeg;
    double graphono;
    double peakMiB;
};

Row CompareWithFfmpeg(const char* name, const std::string& input, const std::string& outFolder) {
    const std::string ffmpegOut = outFolder + "/ffmpeg-" + name + ".png";
    const double ffmpeg = vmbench::MedianSeconds(
        "ffmpeg -nostdin -v error -y -i " + vmbench::ShellQuote(input) +
            " -filter_complex showwavespic=s=" + std::to_string(kWidth) + "x" +
            std::to_string(kHeight) + " -frames:v 1 " + vmbench::ShellQuote(ffmpegOut),
        kRuns);
    const std::u16string source = Utf16(input);
    const std::u16string output = Utf16(outFolder + "/graphono-" + name + ".png");
    const auto ours = vmbench::MedianInChild(
        [&] {
            TGraphonoRequest r = PictureRequest();
            r.SourceFileName = source.c_str();
            r.OutputFileName = output.c_str();
            if (Graphono_CreatePicture(&r) != GRAPHONO_OK) std::_Exit(1);
        },
        kRuns);
    return Row{name, ffmpeg, ours.seconds, ours.peakMiB};
}

// A complete 32-bit float mono WAV image of the WAV file's first channel, as
// the repair program keeps a channel of its document in memory.
std::vector<uint8_t> MonoFloatImage(const std::string& wav) {
    const HSTREAM stream =
        BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    BASS_CHANNELINFO info{};
    if (stream == 0 || !BASS_ChannelGetInfo(stream, &info) || info.chans == 0)
        throw std::runtime_error("cannot decode " + wav);
    const QWORD frames = BASS_ChannelGetLength(stream, BASS_POS_BYTE) / (info.chans * 4);
    constexpr uint32_t kHeader = 44;
    const QWORD dataBytes = frames * 4;
    std::vector<uint8_t> image(kHeader + dataBytes);
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
    auto put16 = [&](std::size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); };
    std::memcpy(&image[0], "RIFF", 4);
    put32(4, static_cast<uint32_t>(kHeader - 8 + dataBytes));
    std::memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 3);  // IEEE float
    put16(22, 1);
    put32(24, info.freq);
    put32(28, info.freq * 4);
    put16(32, 4);
    put16(34, 32);
    std::memcpy(&image[36], "data", 4);
    put32(40, static_cast<uint32_t>(dataBytes));

    std::vector<float> block(65536 * info.chans);
    QWORD frame = 0;
    while (frame < frames) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(),
                                              static_cast<DWORD>(block.size() * sizeof(float)));
        if (got == 0 || got == static_cast<DWORD>(-1)) break;
        const QWORD gotFrames = std::min<QWORD>(got / (info.chans * 4), frames - frame);
        for (QWORD i = 0; i < gotFrames; ++i)
            std::memcpy(&image[kHeader + (frame + i) * 4], &block[i * info.chans], 4);
        frame += gotFrames;
    }
    BASS_StreamFree(stream);
    if (frame != frames) throw std::runtime_error("short decode of " + wav);
    return image;
}

// Median milliseconds of drawing a fresh channel over `image` into a handle;
// opening the channel is not timed, since the program's channel already exists.
double MemoryRedrawMs(const std::vector<uint8_t>& image) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const HSTREAM channel = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(),
                                                      BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        if (channel == 0) throw std::runtime_error("cannot open the memory image");
        TGraphonoRequest r = PictureRequest();
        r.Channel = channel;
        uint64_t handle = 0;
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = Graphono_CreatePictureHandle(&r, &handle);
        const auto end = std::chrono::steady_clock::now();
        if (result != GRAPHONO_OK || handle == 0 || !vm_bitmap_delete(handle))
            throw std::runtime_error("no picture of the memory image");
        BASS_StreamFree(channel);
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_picture [minutes]\n");
        return 2;
    }
    const std::string wav = MakeWav(minutes);
    const std::string mp3 = MakeMp3(minutes, wav);
    const std::string outFolder = vmbench::FixtureFolder() + "/pictures";
    std::filesystem::create_directories(outFolder);

    const Row rows[] = {CompareWithFfmpeg("wav", wav, outFolder),
                        CompareWithFfmpeg("mp3", mp3, outFolder)};
    std::printf("%-5s %12s %12s %7s %7s %12s\n", "file", "ffmpeg s", "graphono s", "ratio", "goal",
                "peak MiB");
    bool met = true;
    for (const Row& row : rows) {
        const double ratio = row.graphono / row.ffmpeg;
        const bool isWav = std::strcmp(row.name, "wav") == 0;
        const bool missed = isWav && ratio > kWavGoal;
        met = met && !missed;
        std::printf("%-5s %12.3f %12.3f %6.2fx ", row.name, row.ffmpeg, row.graphono, ratio);
        if (isWav)
            std::printf("%6.2fx", kWavGoal);
        else
            std::printf("%7s", "-");
        std::printf(" %12.1f%s\n", row.peakMiB, missed ? "  (goal missed)" : "");
    }

    const std::vector<uint8_t> image = MonoFloatImage(wav);
    std::printf("memory redraw, %d min mono float, %dx%d mode 3: %.1f ms\n", minutes, kWidth,
                kHeight, MemoryRedrawMs(image));
    return met ? 0 : 1;
}
