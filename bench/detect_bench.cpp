// The scanners over a long document held in memory, beside a memcpy of the
// same samples (the speed of memory itself):
//   bench_detect [minutes]      (default 60)
// Between candidates Find distortions only steps from sample to sample, so
// its budget is 4x the copy. Find skips runs on the same document; auto
// calibration runs over a 5-minute document with a target no position
// reaches, so it makes all of its steps (MiB/s there counts every step's
// samples).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/detect/distortion_commands.h"
#include "app/detect/skip_command.h"
#include "app/document/vorimend_file.h"
#include "app/document/wave_header.h"
#include "app/settings/parameters.h"
#include "bench_support.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr int Channels = 2;
constexpr int Runs = 3;

// Two slowly modulated voices and a little noise per channel, with a few
// hundred clicks of one to four samples and a few dropouts put in: steps
// between samples stay far below the default threshold except at the damage.
std::unique_ptr<vm::TVorimendFile> MusicDocument(int64_t frames, uint32_t seed) {
    auto file = std::make_unique<vm::TVorimendFile>();
    file->ChannelInfo.freq = Rate;
    file->ChannelInfo.chans = Channels;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.005f, 0.005f);
    const int64_t clicks = std::max<int64_t>(1, frames / Rate / 10);  // one per 10 s
    const int64_t dropouts = std::max<int64_t>(1, frames / Rate / 120);
    for (int c = 0; c < Channels; ++c) {
        vm::TVorimendStream& stream = file->AddStream();
        stream.ChannelNumber = c;
        stream.ChannelsTotal = Channels;
        stream.MemoryStream->SetSize(size_t(vm::WaveHeaderSize + 4 * frames));
        vm::WriteWaveHeader(*stream.MemoryStream, file->ChannelInfo, uint32_t(4 * frames));
        stream.SampleData =
            reinterpret_cast<float*>(stream.MemoryStream->Memory() + vm::WaveHeaderSize);
        stream.SampleDataSize = 4 * frames;
        float* s = stream.SampleData;
        const double f1 = 2 * std::numbers::pi * (220.0 + 57.0 * c) / Rate;
        const double f2 = 2 * std::numbers::pi * (331.0 + 109.0 * c) / Rate;
        const double fm = 2 * std::numbers::pi * 0.3 / Rate;
        for (int64_t i = 0; i < frames; ++i) {
            const double t = double(i);
            s[i] = float(0.3 * std::sin(f1 * t) * (0.6 + 0.4 * std::sin(fm * t)) +
                         0.2 * std::sin(f2 * t)) +
                   noise(random);
        }
        std::uniform_int_distribution<int64_t> where(10000, frames - 10000);
        for (int64_t k = 0; k < clicks; ++k) {
            const int64_t at = where(random);
            const int64_t length = 1 + k % 4;
            for (int64_t i = at; i < at + length; ++i) s[i] += (k % 2 ? 0.45f : -0.45f);
        }
        for (int64_t k = 0; k < dropouts; ++k) std::fill_n(s + where(random), 1500, 0.0f);
    }
    return file;
}

// Detections on all channels of the document.
int64_t Found(const vm::TSession& session) {
    int64_t found = 0;
    for (const auto& stream : session.CurrentFile->Streams) found += stream->Distortions->Count();
    return found;
}

// The box's text, or the error that ended the command.
void Check(const vm::TDetectOutcome& outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (outcome.message.kind != vm::MessageKind::Information) {
        std::fprintf(stderr, "%s\n", outcome.message.text.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_detect [minutes]\n");
        return 2;
    }
    const int64_t frames = int64_t(minutes) * 60 * Rate;
    std::fprintf(stderr, "making a %d-minute stereo document ...\n", minutes);
    vm::TSession session;
    session.CurrentFile = MusicDocument(frames, 1);
    const double mib = double(Channels * 4 * frames) / (1024.0 * 1024.0);
    const vm::TParameterSet defaults;
    vm::NullProgress progress;

    std::vector<float> copy(size_t(frames), 1.0f);  // touched: no page faults in the timing
    const double copySeconds = vmbench::MedianSeconds(
        [&] {
            for (auto& stream : session.CurrentFile->Streams)
                std::memcpy(copy.data(), stream->SampleData, size_t(stream->SampleDataSize));
        },
        Runs);
    int64_t distortions = 0;
    const double distortionSeconds = vmbench::MedianSeconds(
        [&] {
            Check(vm::FindDistortionsCommand(session, defaults, ".", progress));
            distortions = Found(session);
        },
        Runs);
    // Find skips scans the selected channel: once per channel.
    int64_t skips = 0;
    const double skipSeconds = vmbench::MedianSeconds(
        [&] {
            skips = 0;
            for (int32_t c = 0; c < Channels; ++c) {
                session.SelectedChannel = c;
                Check(vm::FindSkipsCommand(session, defaults, ".", progress));
                skips += Found(session);
            }
        },
        Runs);
    const double ratio = distortionSeconds / copySeconds;
    const double goal = 4.0;

    // Calibration with a target no position reaches: all 151 steps, every
    // channel scanned at each.
    constexpr int CalibrationMinutes = 5;
    session.CurrentFile = MusicDocument(int64_t(CalibrationMinutes) * 60 * Rate, 2);
    const double calibrationSeconds = vmbench::MedianSeconds(
        [&] {
            vm::TParameterSet controls;
            controls.SetText(vm::TParameter::CALIBRATION_TARGET_COUNT, "1000000");
            Check(vm::RunAutoCalibration(session, controls, ".", progress));
        },
        Runs);
    const double calibrationMib =
        151.0 * Channels * 4 * CalibrationMinutes * 60 * Rate / (1024.0 * 1024.0);

    std::printf("%d-minute stereo document, %.0f MiB of samples\n", minutes, mib);
    std::printf("%-22s %10s %10s %8s %8s %10s\n", "work", "seconds", "MiB/s", "ratio", "goal",
                "found");
    std::printf("%-22s %10.3f %10.0f\n", "memcpy", copySeconds, mib / copySeconds);
    std::printf("%-22s %10.3f %10.0f %7.2fx %7.1fx %10lld%s\n", "Find distortions",
                distortionSeconds, mib / distortionSeconds, ratio, goal, (long long)distortions,
                ratio <= goal ? "" : "  (goal missed)");
    std::printf("%-22s %10.3f %10.0f %7.2fx %8s %10lld\n", "Find skips", skipSeconds,
                mib / skipSeconds, skipSeconds / copySeconds, "", (long long)skips);
    std::printf("%-22s %10.3f %10.0f %8s %8s %10s\n", "Auto calibration", calibrationSeconds,
                calibrationMib / calibrationSeconds, "", "", "151 steps");
    std::printf("  (%d-minute stereo document; found at position 50:", CalibrationMinutes);
    for (const auto& stream : session.CurrentFile->Streams)
        std::printf(" %d", stream->Distortions->Count());
    std::printf(")\n");
    std::fflush(stdout);
    return ratio <= goal ? 0 : 1;
}
