// FFT data through BASS_ChannelGetData, over in-place float WAV images:
// scale and window, bin layout, what a request consumes, the tail, the
// per-channel layout, refused requests, and threads.
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "vorimend_audio.h"

namespace {

using vmtest::ReadFrames;
using vmtest::WavStream;

// Sends FFT requests through BASS_ChannelGetData to in-memory streams whose spectrum can be worked
// out by hand, and compares the byte count, magnitudes, position and error code that come back.
// GetFft makes the request and checks the bounds of the output; ExpectSineAt checks a spectrum bin
// by bin, for a single layout or for one channel of an interleaved one. An FFT request moves the
// stream on like a sample read, so the order of requests matters and a test that wants the same
// frames again has to rewind first.
constexpr uint32_t kRate = 8000;
// Negative, so it can't pass for a magnitude: a slot the request skipped fails the check against
// 0, and a changed guard slot shows a write past the end.
constexpr float kUnwritten = -7.0f;
constexpr size_t kGuard = 16;

// The low three bits choose the size, from 256 << 0 = 256 up to 256 << 7 = 32768. The mask drops
// the other bits, so a request with BASS_DATA_FFT_INDIVIDUAL gives the same size as one without.
size_t FftSize(DWORD request) {
    return size_t(256) << (request & 7);
}

// The result is the number of sample bytes taken from the stream, or DWORD(-1) on failure; it
// doesn't tell how many magnitudes were written.
struct Fft {
    DWORD result;
    std::vector<float> magnitudes;
};

// One FFT request into a buffer of `values` floats plus a guard that must stay
// untouched; every one of the `values` must have been written (magnitudes are
// never negative).
Fft GetFft(DWORD handle, DWORD request, size_t values) {
    // An FFT request carries no buffer length, so the size written follows from the flags alone
    // and only the guard can show a mismatch.
    std::vector<float> buf(values + kGuard, kUnwritten);
    DWORD result = BASS_ChannelGetData(handle, buf.data(), request);
    for (size_t i = values; i < buf.size(); ++i) EXPECT_EQ(buf[i], kUnwritten) << "past the end";
    buf.resize(values);
    // A failed request need not write anything, so only the guard is checked for it.
    if (result != DWORD(-1)) {
        for (size_t k = 0; k < values; ++k) EXPECT_GE(buf[k], 0.0f) << "value " << k;
    }
    return {result, buf};
}

// `cycles` periods of a sine per `period` frames: on a bin centre of an FFT of
// that size.
std::vector<float> Sine(size_t frames, size_t period, size_t cycles, double amplitude) {
    // With period 256 and cycles 10 the sine makes ten whole turns per block and meets itself at
    // the edges, so the only spread is that of the window.
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = float(amplitude *
                       std::sin(2.0 * std::numbers::pi * double(cycles * i) / double(period)));
    return out;
}

// The frame count comes from the first channel, so there must be at least one and the others must
// be no shorter. {{1, 2}, {3, 4}} becomes 1, 3, 2, 4.
std::vector<float> Interleave(const std::vector<std::vector<float>>& channels) {
    std::vector<float> out;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& c : channels) out.push_back(c[i]);
    return out;
}

// A sine on bin `bin` reads its amplitude there and half of it in the two
// neighbours (the Hann window's spread); everything else stays near zero.
void ExpectSineAt(const std::vector<float>& mags, size_t bin, float amplitude, size_t stride = 1,
                  size_t offset = 0) {
    // Bin k of channel `offset` lies at k * stride + offset: with two channels, bin 20 of the
    // second is value 41.
    for (size_t k = 0; k < mags.size() / stride; ++k) {
        // Written as k + 1 == bin because bin - 1 would wrap around for bin 0.
        float expected = k == bin ? amplitude : (k + 1 == bin || k == bin + 1) ? amplitude / 2 : 0;
        ASSERT_NEAR(mags[k * stride + offset], expected, 1e-4) << "bin " << k;
    }
}

TEST(FftData, SineOnABinCentreReadsItsAmplitudeInItsBin) {
    struct Case {
        DWORD request;
        size_t bin;
        float amplitude;
    };
    // Bin 127 is the last one a 256-point request returns, so its upper neighbour is not in the
    // result. Bin 2 is the lowest whose spread stays clear of bin 0. The 0.5 cases show that the
    // scale is linear, not squared.
    const Case cases[] = {
        {BASS_DATA_FFT256, 10, 1.0f},   {BASS_DATA_FFT256, 2, 1.0f},
        {BASS_DATA_FFT256, 127, 1.0f},  {BASS_DATA_FFT256, 37, 0.5f},
        {BASS_DATA_FFT4096, 300, 1.0f}, {BASS_DATA_FFT4096, 1500, 0.5f},
    };
    for (const Case& c : cases) {
        const size_t n = FftSize(c.request);
        SCOPED_TRACE(std::to_string(n) + " bin " + std::to_string(c.bin));
        WavStream stream(1, Sine(n, n, c.bin, c.amplitude));
        Fft fft = GetFft(stream.handle(), c.request, n / 2);
        EXPECT_EQ(fft.result, n * sizeof(float));
        ExpectSineAt(fft.magnitudes, c.bin, c.amplitude);
    }
}

TEST(FftData, ConstantSignalIsInTheFirstBin) {
    // The window's mean is 0.5, so an offset reads twice its value at DC.
    WavStream stream(1, std::vector<float>(512, 0.25f));
    Fft fft = GetFft(stream.handle(), BASS_DATA_FFT512, 256);
    EXPECT_NEAR(fft.magnitudes[0], 0.5f, 1e-5);
    // The window puts half of the first bin's value into its neighbour: 0.25 reads 0.5 at DC and
    // 0.25 here.
    EXPECT_NEAR(fft.magnitudes[1], 0.25f, 1e-5);
    for (size_t k = 2; k < 256; ++k) ASSERT_NEAR(fft.magnitudes[k], 0.0f, 1e-5) << k;
}

TEST(FftData, EachSizeConsumesItsBlockLikeASampleRead) {
    const DWORD requests[] = {
        BASS_DATA_FFT256,   BASS_DATA_FFT512,   BASS_DATA_FFT1024,
        BASS_DATA_FFT2048,  BASS_DATA_FFT4096,  BASS_DATA_FFT8192,
        BASS_DATA_FFT16384, BASS_DATA_FFT32768, BASS_DATA_FFT256 | BASS_DATA_FFT_INDIVIDUAL};
    const uint32_t chans = 2;
    // The nine requests take 65280 + 256 = 65536 frames, which leaves enough of the 70000 for the
    // closing read. A further request in the list must still fit.
    const auto samples = vmtest::Sines(kRate, chans, 70000);
    WavStream stream(chans, samples);
    size_t frame = 0;
    for (DWORD request : requests) {
        const size_t n = FftSize(request);
        SCOPED_TRACE(request);
        // Without the per-channel flag there are n / 2 values however many channels the source
        // has.
        const size_t values = n / 2 * ((request & BASS_DATA_FFT_INDIVIDUAL) ? chans : 1);
        // The byte count covers all channels: 256 stereo frames are 2048 bytes, though the plain
        // request writes only 128 magnitudes.
        EXPECT_EQ(GetFft(stream.handle(), request, values).result, n * chans * sizeof(float));
        frame += n;
        EXPECT_EQ(BASS_ChannelGetPosition(stream.handle(), BASS_POS_BYTE),
                  frame * chans * sizeof(float));
    }
    // A sample read carries on right after the last block.
    const auto next = ReadFrames(stream.handle(), chans, 4);
    EXPECT_EQ(next, std::vector<float>(samples.begin() + ptrdiff_t(frame * chans),
                                       samples.begin() + ptrdiff_t((frame + 4) * chans)));
}

TEST(FftData, TailIsPaddedWithSilenceThenTheChannelHasEnded) {
    const uint32_t chans = 2;
    const size_t n = 1024, tail = 100;
    const auto samples = vmtest::Sines(kRate, chans, n + tail);
    WavStream stream(chans, samples);
    // The same last frames followed by explicit silence.
    std::vector<float> padded(samples.begin() + ptrdiff_t(n * chans), samples.end());
    // One full block of 1024 frames, 100 of them real, so the reference request needs no padding.
    padded.resize(n * chans, 0.0f);
    WavStream reference(chans, padded);

    // Both streams are rewound in each pass because the pass before left them at their end.
    for (DWORD flags : {DWORD(0), DWORD(BASS_DATA_FFT_INDIVIDUAL)}) {
        SCOPED_TRACE(flags);
        const DWORD request = BASS_DATA_FFT1024 | flags;
        const size_t values = flags ? n / 2 * chans : n / 2;
        ASSERT_TRUE(BASS_ChannelSetPosition(stream.handle(), 0, BASS_POS_BYTE));
        ASSERT_TRUE(BASS_ChannelSetPosition(reference.handle(), 0, BASS_POS_BYTE));

        EXPECT_EQ(GetFft(stream.handle(), request, values).result, n * chans * sizeof(float));
        Fft last = GetFft(stream.handle(), request, values);
        // Only real frames are counted: 100 * 2 * 4 = 800 bytes, not the 8192 of a full block.
        EXPECT_EQ(last.result, tail * chans * sizeof(float));
        EXPECT_EQ(last.magnitudes, GetFft(reference.handle(), request, values).magnitudes);

        // Padding needs at least one real frame; with none left the request fails instead of
        // returning a spectrum of silence.
        EXPECT_EQ(GetFft(stream.handle(), request, values).result, DWORD(-1));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    }
}

TEST(FftData, IndividualGivesEachChannelItsOwnInterleavedSpectrum) {
    const size_t n = 512;
    // Far enough apart that no sine spreads into another's bins, nor into the bins two above that
    // are checked for silence below.
    const size_t bins[] = {8, 20, 40};
    const float amplitudes[] = {0.9f, 0.6f, 0.3f};
    for (size_t chans : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(chans) + " channels");
        std::vector<std::vector<float>> channels;
        for (size_t c = 0; c < chans; ++c) channels.push_back(Sine(n, n, bins[c], amplitudes[c]));
        WavStream stream(uint32_t(chans), Interleave(channels));

        Fft each =
            GetFft(stream.handle(), BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL, n / 2 * chans);
        EXPECT_EQ(each.result, n * chans * sizeof(float));
        for (size_t c = 0; c < chans; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            ExpectSineAt(each.magnitudes, bins[c], amplitudes[c], chans, c);
        }

        // Without the flag the channels' mean is transformed.
        ASSERT_TRUE(BASS_ChannelSetPosition(stream.handle(), 0, BASS_POS_BYTE));
        Fft mixed = GetFft(stream.handle(), BASS_DATA_FFT512, n / 2);
        for (size_t c = 0; c < chans; ++c) {
            // The mean divides by the channel count, so 0.9 reads 0.45 in stereo and 0.3 with
            // three channels.
            EXPECT_NEAR(mixed.magnitudes[bins[c]], amplitudes[c] / float(chans), 1e-4);
            EXPECT_NEAR(mixed.magnitudes[bins[c] + 2], 0.0f, 1e-4);
        }
    }
}

TEST(FftData, UnknownRequestsAreRefusedAndConsumeNothing) {
    WavStream stream(1, std::vector<float>(40000, 0.5f));
    // The first two set bit 3, just outside the size bits; code that merely masked the size would
    // take 0x80000008 for a 256-point request.
    const DWORD refused[] = {
        0x80000008u,
        0x8000000Fu,
        BASS_DATA_FFT256 | BASS_DATA_FLOAT,
        BASS_DATA_FFT1024 | 0x20,
        BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL | 0x100,
        0xFFFFFFFFu,
    };
    // Larger than the 16384 values of the largest transform, so a request accepted by mistake
    // fails the test without overrunning the buffer.
    std::vector<float> buf(40000);
    for (DWORD request : refused) {
        SCOPED_TRACE(request);
        EXPECT_EQ(BASS_ChannelGetData(stream.handle(), buf.data(), request), DWORD(-1));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    EXPECT_EQ(BASS_ChannelGetData(stream.handle(), nullptr, BASS_DATA_FFT256), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    // One check after all the calls is enough, since a request that consumed frames would have
    // left the position above 0.
    EXPECT_EQ(BASS_ChannelGetPosition(stream.handle(), BASS_POS_BYTE), 0u);
}

TEST(FftData, ThreadsComputingAtOnceGetWhatOneThreadGets) {
    // Every size, alternating the per-channel layout, so that threads also
    // make plans at the same time when they start on a fresh process.
    const uint32_t chans = 2;
    const auto samples = vmtest::Sines(kRate, chans, 70000);
    // Each run opens a stream of its own, so threads share only the constant samples and whatever
    // the FFT code keeps between calls.
    auto run = [&] {
        WavStream stream(chans, samples);
        std::vector<float> all;
        for (DWORD code = 0; code < 8; ++code) {
            const DWORD request =
                BASS_DATA_FFT256 | code | (code % 2 ? BASS_DATA_FFT_INDIVIDUAL : 0);
            const size_t values = FftSize(request) / 2 * (code % 2 ? chans : 1);
            std::vector<float> buf(values);
            // A failure returns a short list, which then differs from the expected one, so no
            // assertion is needed inside the threads.
            if (BASS_ChannelGetData(stream.handle(), buf.data(), request) == DWORD(-1)) return all;
            all.insert(all.end(), buf.begin(), buf.end());
        }
        return all;
    };

    constexpr size_t kThreads = 4, kRuns = 3;
    // Sized in advance so that threads write to separate slots without a lock: thread 2, run 1
    // fills slot 7.
    std::vector<std::vector<float>> results(kThreads * kRuns);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (size_t r = 0; r < kRuns; ++r) results[t * kRuns + r] = run();
        });
    for (auto& t : threads) t.join();

    // Runs after the threads, so that it doesn't do the first-time set-up for them.
    const std::vector<float> alone = run();
    // Without this check, runs that all failed alike would compare equal.
    ASSERT_EQ(alone.size(),
              size_t(128 + 256 * 2 + 512 + 1024 * 2 + 2048 + 4096 * 2 + 8192 + 16384 * 2));
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], alone) << "thread " << i / kRuns << ", run " << i % kRuns;
}

}  // namespace
