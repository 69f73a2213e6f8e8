// Encoders on mixers: files written while the mixer is read, finished when
// the mixer (or the encoder) is freed, and read back with our own decoder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "vorimend_audio.h"

namespace {

using vmtest::kDecodeFloat;
using vmtest::ReadToEnd;
using vmtest::WavStream;

constexpr DWORD kWavFlags = 0x80040048;   // PCM | FP_32BIT | AUTOFREE | UNICODE
constexpr DWORD kFileFlags = 0x80040000;  // AUTOFREE | UNICODE

enum class Target { Wav, Flac, Mp3, Opus };

HENCODE Start(Target target, HSTREAM mixer, const std::string& path, DWORD flags = 0) {
    switch (target) {
        case Target::Wav:
            return BASS_Encode_Start(mixer, path.c_str(), flags ? flags : kWavFlags, nullptr,
                                     nullptr);
        case Target::Flac:
            return BASS_Encode_FLAC_StartFile(mixer, "", flags ? flags : kFileFlags, path.c_str());
        case Target::Mp3:
            return BASS_Encode_MP3_StartFile(mixer, "-b 320", flags ? flags : kFileFlags,
                                             path.c_str());
        case Target::Opus:
            return BASS_Encode_OPUS_StartFile(mixer, "", flags ? flags : kFileFlags, path.c_str());
    }
    return 0;
}

// What a file holds, decoded by our own decoder.
struct Decoded {
    BASS_CHANNELINFO info{};
    std::vector<float> samples;
    size_t frames() const { return samples.size() / info.chans; }
};
Decoded Decode(const std::string& path) {
    Decoded d;
    HSTREAM s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    EXPECT_NE(s, 0u) << path;
    if (!s) return d;
    BASS_ChannelGetInfo(s, &d.info);
    d.samples = ReadToEnd(s, d.info.chans);
    BASS_StreamFree(s);
    return d;
}

// Saves `samples` through a mixer at the source's rate, read in blocks of
// `blockFrames` as the program reads it, then frees the mixer.
void Encode(Target target, const std::string& path, uint32_t rate, uint32_t channels,
            const std::vector<float>& samples, size_t blockFrames = 65536) {
    WavStream source(channels, samples, rate);
    HSTREAM mixer = BASS_Mixer_StreamCreate(rate, channels, BASS_MIXER_END | kDecodeFloat);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, source.handle(), 0));
    ASSERT_NE(Start(target, mixer, path), 0u) << BASS_ErrorGetCode();
    ReadToEnd(mixer, channels, blockFrames);
    ASSERT_TRUE(BASS_StreamFree(mixer));
}

// The "fmt " chunk's format tag and bits per sample of a WAV file.
std::pair<int, int> WavSampleFormat(const std::string& path) {
    const auto bytes = vmtest::ReadFile(path);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            uint16_t tag, bits;
            std::memcpy(&tag, &bytes[at + 8], 2);
            std::memcpy(&bits, &bytes[at + 22], 2);
            if (tag == 0xFFFE) std::memcpy(&tag, &bytes[at + 32], 2);  // the sub-format
            return {tag, bits};
        }
        at += 8 + size + (size & 1);
    }
    return {0, 0};
}

TEST(Encode, EachFormatReadsBackWithItsLengthRateAndChannels) {
    // Lossless formats come back sample for sample (32-bit WAV exactly,
    // 24-bit FLAC to its step); the lossy ones carry their encoder delay in
    // the file's header, so they come back at the same length too.
    constexpr uint32_t kRate = 44100;
    constexpr size_t kFrames = 44100 * 2 + 333;
    const auto samples = vmtest::Sines(kRate, 2, kFrames);
    struct Case {
        Target target;
        const char* name;
        uint32_t rate;
        size_t frames;
        double tolerance;  // largest sample difference; negative: not compared
    };
    const Case cases[] = {
        {Target::Wav, "out.wav", kRate, kFrames, 1e-7},
        {Target::Flac, "out.flac", kRate, kFrames, 1.0 / (1 << 23)},
        {Target::Mp3, "out.mp3", kRate, kFrames, -1},
        {Target::Opus, "out.opus", 48000, size_t(std::floor(kFrames * 48000.0 / kRate + 0.5)), -1},
    };
    vmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encode(c.target, dir.file(c.name), kRate, 2, samples);
        const Decoded d = Decode(dir.file(c.name));
        EXPECT_EQ(d.info.freq, c.rate);
        EXPECT_EQ(d.info.chans, 2u);
        EXPECT_EQ(d.frames(), c.frames);
        if (c.tolerance >= 0) {
            ASSERT_EQ(d.samples.size(), samples.size());
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_NEAR(d.samples[i], samples[i], c.tolerance) << "sample " << i;
        }
    }
    EXPECT_EQ(WavSampleFormat(dir.file("out.wav")), std::make_pair(1, 32));
    // Constant 320 kbit/s: 40000 bytes a second, whatever the signal.
    const double seconds = double(kFrames) / kRate;
    EXPECT_NEAR(double(std::filesystem::file_size(dir.file("out.mp3"))), 40000.0 * seconds,
                40000.0 * seconds * 0.03);
}

TEST(Encode, IntegerFormatsClipInsteadOfWrappingOrDroppingBlocks) {
    // Every block of the mixer's output holds samples beyond +-1.0.
    constexpr size_t kFrames = 50000;
    std::vector<float> samples(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        samples[i] = i % 1000 == 10   ? 1.5f
                     : i % 1000 == 20 ? -1.25f
                     : i % 1000 == 30 ? 1.0f
                                      : 0.25f;
    vmtest::TempDir dir;
    for (Target target : {Target::Wav, Target::Flac}) {
        const std::string path = dir.file(target == Target::Wav ? "clip.wav" : "clip.flac");
        SCOPED_TRACE(path);
        Encode(target, path, 44100, 1, samples, 4096);
        const Decoded d = Decode(path);
        ASSERT_EQ(d.frames(), kFrames);
        for (size_t i = 0; i < kFrames; ++i) {
            const float expected = std::clamp(samples[i], -1.0f, 1.0f);
            ASSERT_NEAR(d.samples[i], expected, 1.0 / (1 << 23)) << "sample " << i;
        }
    }
}

TEST(Encode, Mp3TakesTheNearestMpegRate) {
    struct Case {
        uint32_t rate, fileRate;
    };
    vmtest::TempDir dir;
    for (const Case& c : {Case{96000, 48000}, Case{11025, 11025}, Case{11000, 11025},
                          Case{37800, 32000}, Case{47250, 48000}}) {
        SCOPED_TRACE(c.rate);
        const size_t frames = c.rate;  // one second
        const std::string path = dir.file(std::to_string(c.rate) + ".mp3");
        Encode(Target::Mp3, path, c.rate, 2, vmtest::Sines(c.rate, 2, frames));
        const Decoded d = Decode(path);
        EXPECT_EQ(d.info.freq, c.fileRate);
        EXPECT_EQ(d.info.chans, 2u);
        EXPECT_NEAR(double(d.frames()), double(frames) * c.fileRate / c.rate, 1.0);
    }
}

TEST(Encode, OpusFromAnotherRateKeepsItsWholeLength) {
    // Ten seconds at 44.1 kHz are ten seconds at 48 kHz, to the frame.
    vmtest::TempDir dir;
    const std::string path = dir.file("long.opus");
    const auto samples = vmtest::Sines(44100, 1, 441000);
    Encode(Target::Opus, path, 44100, 1, samples);
    const Decoded d = Decode(path);
    EXPECT_EQ(d.info.freq, 48000u);
    EXPECT_EQ(d.frames(), 480000u);
    // The signal is there to its end, not silence.
    double tail = 0;
    for (size_t i = d.frames() - 4800; i < d.frames() - 480; ++i) tail += std::fabs(d.samples[i]);
    EXPECT_GT(tail / 4320, 0.2);
}

TEST(Encode, TheFileIsFinishedWithTheMixerOrByClosingTheEncoder) {
    vmtest::TempDir dir;
    const auto samples = vmtest::Sines(8000, 1, 8000);
    WavStream a(1, samples), b(1, samples);
    // With AUTOFREE the encoder goes with the mixer.
    HSTREAM mixer = BASS_Mixer_StreamCreate(8000, 1, BASS_MIXER_END | kDecodeFloat);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, a.handle(), 0));
    const HENCODE withMixer = Start(Target::Wav, mixer, dir.file("a.wav"));
    ASSERT_NE(withMixer, 0u);
    ReadToEnd(mixer, 1);
    ASSERT_TRUE(BASS_StreamFree(mixer));
    EXPECT_EQ(Decode(dir.file("a.wav")).frames(), 8000u);
    EXPECT_FALSE(VmAudio_EncodeClose(withMixer));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Without it the encoder outlives the mixer until it is closed.
    mixer = BASS_Mixer_StreamCreate(8000, 1, BASS_MIXER_END | kDecodeFloat);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, b.handle(), 0));
    const HENCODE alone = Start(Target::Flac, mixer, dir.file("b.flac"), BASS_UNICODE);
    ASSERT_NE(alone, 0u);
    ReadToEnd(mixer, 1);
    ASSERT_TRUE(BASS_StreamFree(mixer));
    EXPECT_TRUE(VmAudio_EncodeClose(alone));
    EXPECT_EQ(Decode(dir.file("b.flac")).frames(), 8000u);
}

TEST(Encode, AFullDiskFailsEveryFormatUpToItsLastByte) {
    // A file-size limit stands in for a full disk. Each format is written
    // once in full, then again under a limit of half its size, and of its
    // size less one byte: the last byte of an MP3 comes with the encoder's
    // final flush when the file is closed, so that write is checked too.
    const auto samples = vmtest::Sines(44100, 2, 44100 * 3);
    vmtest::TempDir dir;
    for (const auto& [target, name] : {std::pair{Target::Wav, "full.wav"},
                                       {Target::Flac, "full.flac"},
                                       {Target::Mp3, "full.mp3"},
                                       {Target::Opus, "full.opus"}}) {
        SCOPED_TRACE(name);
        Encode(target, dir.file(name), 44100, 2, samples);
        const auto whole = std::filesystem::file_size(dir.file(name));
        for (const auto limit : {whole / 2, whole - 1}) {
            SCOPED_TRACE(limit);
            bool closed;
            int error, systemError;
            {
                const vmtest::FileSizeLimit full(limit);
                WavStream source(2, samples);
                HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_MIXER_END | kDecodeFloat);
                BASS_Mixer_StreamAddChannel(mixer, source.handle(), 0);
                const HENCODE encoder = Start(target, mixer, dir.file(name));
                ReadToEnd(mixer, 2);
                errno = 0;
                closed = VmAudio_EncodeClose(encoder);
                systemError = errno;
                error = BASS_ErrorGetCode();
                BASS_StreamFree(mixer);
            }
            EXPECT_FALSE(closed);
            EXPECT_EQ(error, VM_AUDIO_ERROR_WRITE);
            EXPECT_EQ(systemError, EFBIG);
        }
    }
}

TEST(Encode, RefusesWhatItCannotWrite) {
    vmtest::TempDir dir;
    WavStream source(6, std::vector<float>(60));
    HSTREAM six = BASS_Mixer_StreamCreate(8000, 6, BASS_MIXER_END | kDecodeFloat);
    HSTREAM two = BASS_Mixer_StreamCreate(8000, 2, BASS_MIXER_END | kDecodeFloat);
    const std::string missingFolder = dir.file("none/out.wav");
    using Starter = std::function<HENCODE()>;
    struct Case {
        const char* what;
        Starter start;
        int error;
    };
    const Case cases[] = {
        {"a folder that does not exist", [&] { return Start(Target::Wav, two, missingFolder); },
         BASS_ERROR_FILEOPEN},
        {"MP3 with six channels", [&] { return Start(Target::Mp3, six, dir.file("6.mp3")); },
         BASS_ERROR_FORMAT},
        {"unknown options",
         [&] { return BASS_Encode_FLAC_StartFile(two, "-q 5", 0, dir.file("x.flac").c_str()); },
         BASS_ERROR_ILLPARAM},
        {"not a mixer", [&] { return Start(Target::Wav, source.handle(), dir.file("s.wav")); },
         BASS_ERROR_NOTAVAIL},
        {"no encoder programs",
         [&] { return BASS_Encode_Start(two, dir.file("p.wav").c_str(), 0, nullptr, nullptr); },
         BASS_ERROR_NOTAVAIL},
        {"no handle", [&] { return Start(Target::Opus, 0, dir.file("o.opus")); },
         BASS_ERROR_HANDLE},
        {"no file", [&] { return BASS_Encode_OPUS_StartFile(two, "", 0, nullptr); },
         BASS_ERROR_ILLPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.start(), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("6.mp3")));
    BASS_StreamFree(six);
    BASS_StreamFree(two);
}

}  // namespace
