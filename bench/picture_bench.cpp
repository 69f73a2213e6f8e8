// Waveform pictures of a long recording through the picture library, beside
// the ffmpeg tool drawing the same file, and beside our own modes:
//   bench_picture [minutes]      (default 60)
// 1. ffmpeg's showwavespic against the single-worker peak waveforms, mono
//    (mode 3) and stereo (mode 9), written as PNG from a stereo 16-bit WAV
//    file at 1182 x 400 (AALevel 1) and 4000 x 1000 (AALevel 4): at most
//    0.2x ffmpeg's time, reading the samples being the only real cost. An
//    MP3 of the same file in mode 3 is only reported, since decoding
//    dominates both.
// 2. Each multi-threaded mode (1, 2 power; 4, 5 mono; 10, 11 stereo) beside
//    its single-worker twin (0; 3; 9) on the same file and sizes, timed back
//    to back, the twin once on each processor, each drawn into a bitmap
//    handle by a process that has set the audio library up and drawn in
//    that mode before: the median of their runs' speedups at least 1.7x with
//    two or more processors (on more, the bench keeps to two).
// 3. The repair program's redraw: a channel over a mono float image in
//    memory drawn as its waveform view asks for it, beside a memcpy of the
//    samples it reads: within 2.5x at AALevel 1 and 4x at AALevel 4.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>

#include "bench_support.h"
#include "graphono.h"
#include "graphono/properties/picture_properties.h"
#include "vorimend_audio.h"
#include "vorimend_gdi.h"

namespace {

// Runs per figure, of which the median counts: on a shared virtual machine
// the same picture's time moves by a third from run to run, more than the
// margin around the goals, so three were too few to decide them.
constexpr int kRuns = 5;
// Back-to-back runs of a mode and its single-worker twin, of which the
// median speedup counts.
constexpr int kPairRuns = 7;
constexpr double kFfmpegGoal = 0.2;
constexpr double kWorkerGoal = 1.7;
constexpr double kRedrawGoal = 2.5;
constexpr double kRedrawSupersampledGoal = 4.0;

struct Size {
    int32_t width;
    int32_t height;
    int32_t aaLevel;
};
constexpr Size kSizes[] = {{1182, 400, 1}, {4000, 1000, 4}};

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

TGraphonoRequest PictureRequest(int32_t mode, const Size& size) {
    TGraphonoRequest r = graphono::DefaultRequest();
    r.Mode = mode;
    r.Width = size.width;
    r.Height = size.height;
    r.AALevel = size.aaLevel;
    return r;
}

std::string SizeText(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " aa" +
           std::to_string(size.aaLevel);
}

// Seconds of `mode` written as PNG, beside ffmpeg's showwavespic of the same
// file and size; prints a row and says whether the goal (if any) was met.
bool CompareWithFfmpeg(const char* name, const std::string& input, int32_t mode, const Size& size,
                       bool hasGoal, const std::string& outFolder) {
    const std::string tag = std::string(name) + "-" + std::to_string(size.width);
    const std::string ffmpegOut = outFolder + "/ffmpeg-" + tag + ".png";
    const double ffmpeg = vmbench::MedianSeconds(
        "ffmpeg -nostdin -v error -y -i " + vmbench::ShellQuote(input) +
            " -filter_complex showwavespic=s=" + std::to_string(size.width) + "x" +
            std::to_string(size.height) + " -frames:v 1 " + vmbench::ShellQuote(ffmpegOut),
        kRuns);
    const std::u16string source = Utf16(input);
    const std::u16string output =
        Utf16(outFolder + "/graphono-" + tag + "-mode" + std::to_string(mode) + ".png");
    const auto ours = vmbench::MedianInChild(
        [&] {
            TGraphonoRequest r = PictureRequest(mode, size);
            r.SourceFileName = source.c_str();
            r.OutputFileName = output.c_str();
            if (Graphono_CreatePicture(&r) != GRAPHONO_OK) std::_Exit(1);
        },
        kRuns);
    const double ratio = ours.seconds / ffmpeg;
    const bool missed = hasGoal && ratio > kFfmpegGoal;
    std::printf("%-4s mode %-2d %-16s %9.3f %11.3f %6.2fx %6s %9.1f%s\n", name, mode,
                SizeText(size).c_str(), ffmpeg, ours.seconds, ratio,
                hasGoal ? (std::to_string(kFfmpegGoal).substr(0, 3) + "x").c_str() : "-",
                ours.peakMiB, missed ? "  (goal missed)" : "");
    return !missed;
}

// A few seconds of stereo 16-bit WAV, for drawing once before the timing.
std::string MakeShortWav() {
    const std::string path = vmbench::FixtureFolder() + "/music-10s.wav";
    vmbench::MakeOnce(path, "-f lavfi -i " + vmbench::ShellQuote("sine=f=440:d=10") + " -ac 2",
                      "-c:a pcm_s16le");
    return path;
}

bool DrawIntoHandle(const std::u16string& source, int32_t mode, const Size& size) {
    TGraphonoRequest r = PictureRequest(mode, size);
    r.SourceFileName = source.c_str();
    uint64_t handle = 0;
    return Graphono_CreatePictureHandle(&r, &handle) == GRAPHONO_OK && handle != 0 &&
           vm_bitmap_delete(handle);
}

// The processors this process may run on.
std::vector<int> Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

constexpr int kAnyProcessor = -1;

// Keeps this process to `processors`; false when the system refuses.
bool RunOnlyOn(const std::vector<int>& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : processors) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The worker goal is set for two processors. On a larger machine the whole
// bench, ffmpeg included, runs on the first two this process may use, so
// that its figures read against the goal; the workers would otherwise be
// as many as the machine's processors.
void ConfineToTwoProcessors() {
    const std::vector<int> processors = Processors();
    if (processors.size() <= 2) return;
    if (!RunOnlyOn({processors[0], processors[1]})) return;
    std::printf("(on processors %d and %d of the %zu this process may use)\n", processors[0],
                processors[1], processors.size());
}

// Seconds of `mode` drawn into a bitmap handle by a process that has drawn
// a picture in that mode before, of a short file: a host drawing its
// pictures pays once for binding the libraries, starting threads and making
// their memory, and a forked child would otherwise pay it, on one thread,
// inside every figure. With a processor, the process runs on it alone.
double HandleSeconds(const std::string& input, const std::string& warmUp, int32_t mode,
                     const Size& size, int processor = kAnyProcessor) {
    const std::u16string source = Utf16(input);
    const std::u16string before = Utf16(warmUp);
    return vmbench::MedianInChild(
               [&] {
                   if (processor != kAnyProcessor && !RunOnlyOn({processor})) std::_Exit(1);
                   if (!DrawIntoHandle(before, mode, size)) std::_Exit(1);
               },
               [&] {
                   if (!DrawIntoHandle(source, mode, size)) std::_Exit(1);
               },
               1)
        .seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The single-worker mode beside the worker mode: the median seconds of the
// twin on each processor, of the twin at the processors' mean speed, and of
// the worker mode, and the median of the speedups of runs timed one right
// after the other.
struct PairTimes {
    std::vector<double> singleOn;
    double single;
    double workers;
    double speedup;
};

// The modes are timed in turn, run by run, the worker mode going first in
// every other run: this machine's speed drifts from minute to minute, by as
// much as half, and only runs made back to back meet the same speed.
// The processors of this virtual machine need not be equally fast either:
// for minutes at a time one of the two has drawn the same picture a third
// slower than the other. Workers that share their work finish at the speed
// of the two together, where the twin runs at the speed of whichever one
// the scheduler gave it. So the twin is timed once on each processor, and
// its time at their mean speed (the harmonic mean of its times) is what the
// workers' time is held against: a lone worker at full pace scores 1x and
// two at full pace 2x, whichever processor is the slow one.
PairTimes PairSeconds(const std::string& input, const std::string& warmUp, int32_t single,
                      int32_t workers, const Size& size, const std::vector<int>& processors) {
    std::vector<std::vector<double>> singlesOn(processors.size());
    std::vector<double> singles, workersTimes, speedups;
    for (int run = 0; run < kPairRuns; ++run) {
        double many = 0.0;
        if (run % 2 == 0) many = HandleSeconds(input, warmUp, workers, size);
        double inverseSum = 0.0;
        for (std::size_t i = 0; i < processors.size(); ++i) {
            const double one = HandleSeconds(input, warmUp, single, size, processors[i]);
            singlesOn[i].push_back(one);
            inverseSum += 1.0 / one;
        }
        if (run % 2 != 0) many = HandleSeconds(input, warmUp, workers, size);
        const double one = static_cast<double>(processors.size()) / inverseSum;
        singles.push_back(one);
        workersTimes.push_back(many);
        speedups.push_back(one / many);
    }
    PairTimes times{{}, Median(singles), Median(workersTimes), Median(speedups)};
    for (const std::vector<double>& on : singlesOn) times.singleOn.push_back(Median(on));
    return times;
}

// Sets the audio library up in this process, as a host has done before it
// draws: FFmpeg's tables are made on the first file it opens, and each
// child forked for a timing inherits them, so the figures below compare the
// drawing of the modes and not the one-time set-up they would share. The
// file is another than the one drawn, so nothing about that one is known yet.
void SetUpAudioLibrary(const std::string& otherFile) {
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, otherFile.c_str(), 0, 0,
                                                 BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (stream == 0) throw std::runtime_error("cannot decode " + otherFile);
    BASS_StreamFree(stream);
}

// Each multi-threaded mode beside its single-worker twin; true when every
// one met the goal (or the machine has a single processor, where the
// workers cannot gain).
bool CompareWorkers(const std::string& wav, const std::string& warmUp) {
    std::vector<int> processors = Processors();
    if (processors.empty()) processors.push_back(kAnyProcessor);
    const bool parallel = processors.size() >= 2;
    std::printf("\n%-16s %5s %9s %5s %9s %9s %6s   %s\n", "size", "twin", "twin s", "mode",
                "mode s", "speedup", "goal", "twin s on each processor");
    bool met = true;
    const struct {
        int32_t single, workers;
    } pairs[] = {{0, 1}, {0, 2}, {3, 4}, {3, 5}, {9, 10}, {9, 11}};
    for (const Size& size : kSizes) {
        for (const auto& pair : pairs) {
            const PairTimes times =
                PairSeconds(wav, warmUp, pair.single, pair.workers, size, processors);
            const bool missed = parallel && times.speedup < kWorkerGoal;
            met = met && !missed;
            std::string eachProcessor;
            for (const double seconds : times.singleOn) {
                char figure[32];
                std::snprintf(figure, sizeof figure, " %.3f", seconds);
                eachProcessor += figure;
            }
            std::printf("%-16s %5d %9.3f %5d %9.3f %8.3fx %5.1fx  %s%s\n", SizeText(size).c_str(),
                        pair.single, times.single, pair.workers, times.workers, times.speedup,
                        kWorkerGoal, eachProcessor.c_str(), missed ? "  (goal missed)" : "");
        }
    }
    if (!parallel) std::printf("(one processor: the speedups are only reported)\n");
    return met;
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

// Median milliseconds of the waveform view's redraw at `aaLevel`: a fresh
// channel over `image` drawn into a handle as the view asks for it (mode 3,
// the window's width and height, pen 2.0, the short-mode threshold of twice
// the width). Opening the channel is not timed, since the program's channel
// already exists.
double MemoryRedrawMs(const std::vector<uint8_t>& image, int32_t aaLevel) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const HSTREAM channel = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(),
                                                      BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        if (channel == 0) throw std::runtime_error("cannot open the memory image");
        TGraphonoRequest r = PictureRequest(3, {1182, 400, aaLevel});
        r.PenSize = 2.0f;
        r.ShortModeSamplesTreshold = 2 * 1182;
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

// Median milliseconds of copying the image's samples once, into memory
// that is already mapped.
double MemcpyMs(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> copy(image.size(), 1);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), image.data(), image.size());
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (copy.back() != image.back()) throw std::runtime_error("memcpy went wrong");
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
    ConfineToTwoProcessors();
    const std::string wav = MakeWav(minutes);
    const std::string mp3 = MakeMp3(minutes, wav);
    const std::string outFolder = vmbench::FixtureFolder() + "/pictures";
    std::filesystem::create_directories(outFolder);

    std::printf("%-4s %-7s %-16s %9s %11s %7s %6s %9s\n", "file", "mode", "size", "ffmpeg s",
                "graphono s", "ratio", "goal", "peak MiB");
    bool met = true;
    for (const Size& size : kSizes) {
        met = CompareWithFfmpeg("wav", wav, 3, size, true, outFolder) && met;
        met = CompareWithFfmpeg("wav", wav, 9, size, true, outFolder) && met;
    }
    CompareWithFfmpeg("mp3", mp3, 3, kSizes[0], false, outFolder);

    SetUpAudioLibrary(mp3);
    met = CompareWorkers(wav, MakeShortWav()) && met;

    const std::vector<uint8_t> image = MonoFloatImage(wav);
    const double copy = MemcpyMs(image);
    std::printf("\nmemory redraw, %d min mono float (%.0f MiB), memcpy of its samples %.1f ms\n",
                minutes, image.size() / 1048576.0, copy);
    for (const auto& [aaLevel, goal] : {std::pair{1, kRedrawGoal}, {4, kRedrawSupersampledGoal}}) {
        const double redraw = MemoryRedrawMs(image, aaLevel);
        const bool missed = redraw > goal * copy;
        met = met && !missed;
        std::printf("  1182x400 aa%d mode 3: %.1f ms, %.2fx memcpy (goal %.1fx)%s\n", aaLevel,
                    redraw, redraw / copy, goal, missed ? "  (goal missed)" : "");
    }
    return met ? 0 : 1;
}
