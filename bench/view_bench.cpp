// The waveform view's redraw over a long stereo document in memory, beside a
// memcpy of the samples the view shows (the speed of memory itself):
//   bench_view [minutes]      (default 60)
// The view is 1182 x 430 pixels on the " Distortions fixer " page, so one
// channel is drawn. Measured: one redraw at zoom 1 (the whole file), and one
// wheel notch up from zoom 1 (11 animation steps and the final redraw, as
// many as actually redraw). Budgets: the redraw within 3x the copy, the
// notch within 12x the single redraw.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "app/document/session.h"
#include "app/document/wave_header.h"
#include "app/settings/parameters.h"
#include "app/view/picture.h"
#include "app/view/viewport.h"
#include "bench_support.h"
#include "vorimend_audio.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr int Channels = 2;
constexpr int Width = 1182;
constexpr int Height = 430;
constexpr int Runs = 3;

// Two voices per channel, laid out as the loader lays a document out, with
// one short detection selected on the first channel so the redraw draws its
// lines and preview too.
std::unique_ptr<vm::TSession> Document(int64_t frames) {
    auto session = std::make_unique<vm::TSession>();
    session->CurrentFile = std::make_unique<vm::TVorimendFile>();
    vm::TVorimendFile& file = *session->CurrentFile;
    file.ChannelInfo.freq = Rate;
    file.ChannelInfo.chans = Channels;
    for (int c = 0; c < Channels; ++c) {
        vm::TVorimendStream& stream = file.AddStream();
        stream.ChannelNumber = c;
        stream.ChannelsTotal = Channels;
        stream.MemoryStream->SetSize(size_t(vm::WaveHeaderSize + 4 * frames));
        vm::WriteWaveHeader(*stream.MemoryStream, file.ChannelInfo, uint32_t(4 * frames));
        stream.SampleData =
            reinterpret_cast<float*>(stream.MemoryStream->Memory() + vm::WaveHeaderSize);
        stream.SampleDataSize = 4 * frames;
        const double f1 = 2 * std::numbers::pi * (220.0 + 57.0 * c) / Rate;
        const double f2 = 2 * std::numbers::pi * (331.0 + 109.0 * c) / Rate;
        for (int64_t i = 0; i < frames; ++i)
            stream.SampleData[i] =
                float(0.3 * std::sin(f1 * double(i)) + 0.2 * std::sin(f2 * double(i)));
        stream.Channel = BASS_StreamCreateFile(TRUE, stream.MemoryStream->Memory(), 0,
                                               stream.MemoryStream->Size(),
                                               BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    }
    const int64_t at = frames / 2;
    file.Streams[0]->Distortions->Add(
        {at, file.Streams[0]->SampleData[at], at + 20, file.Streams[0]->SampleData[at + 20]});
    session->SelectedChannel = 0;
    session->DistortionIndex = 0;
    return session;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int64_t frames = int64_t(minutes) * 60 * Rate;
    if (!BASS_Init(0, Rate, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "the audio library did not start\n");
        return 1;
    }
    auto session = Document(frames);
    vm::TParameterSet controls;

    // The copy: the samples one redraw at zoom 1 shows, into a buffer made
    // and touched beforehand.
    std::vector<float> copy(size_t(frames), 0.0f);
    const double memcpySeconds = vmbench::MedianSeconds(
        [&] {
            std::memcpy(copy.data(), session->CurrentFile->Streams[0]->SampleData,
                        size_t(frames) * sizeof(float));
        },
        Runs);

    vm::TWaveformViewport* viewport = nullptr;
    int redraws = 0;
    int failures = 0;
    auto redraw = [&] {
        ++redraws;
        const auto outcome =
            vm::UpdateGraphono({*session, controls, viewport->State()}, Width, Height);
        failures += !outcome.replaced || bool(outcome.error) || !outcome.messages.empty();
    };
    vm::TWaveformViewport view(redraw);
    viewport = &view;
    view.Reset(frames);

    const double redrawSeconds = vmbench::MedianSeconds(redraw, Runs);
    redraws = 0;
    const double notchSeconds = vmbench::MedianSeconds(
        [&] {
            view.Reset(frames);
            view.Wheel(120, Width / 2, Width);
        },
        Runs);
    const int notchRedraws = redraws / Runs;

    std::printf("document: %d min stereo at %u Hz in memory (%lld samples per channel)\n", minutes,
                Rate, static_cast<long long>(frames));
    std::printf("view: %d x %d px, \" Distortions fixer \" page, zoom 1\n", Width, Height);
    std::printf("memcpy of the samples shown:   %8.3f s\n", memcpySeconds);
    std::printf("redraw at zoom 1:              %8.3f s  %6.2fx the copy (budget 3x)\n",
                redrawSeconds, redrawSeconds / memcpySeconds);
    std::printf(
        "wheel notch (%2d redraws):      %8.3f s  %6.2fx the copy, %5.2fx the redraw "
        "(budget 12x)\n",
        notchRedraws, notchSeconds, notchSeconds / memcpySeconds, notchSeconds / redrawSeconds);
    if (failures) std::printf("%d redraws did not draw\n", failures);
    for (auto& stream : session->CurrentFile->Streams) {
        BASS_StreamFree(stream->Channel);
        stream->Channel = 0;
    }
    BASS_Free();
    return failures ? 1 : 0;
}
