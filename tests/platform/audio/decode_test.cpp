// Decoding streams through the C entry points: files made at test time by the
// ffmpeg tool from a known signal, decoded by us and compared with the source
// and with what `ffmpeg -f f32le` decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "vorimend_audio.h"

namespace {

constexpr DWORD kDecodeFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_PRESCAN;
constexpr uint32_t kChannels = 2;

struct Stream {
    HSTREAM handle = 0;
    BASS_CHANNELINFO info{};
    explicit Stream(HSTREAM h) : handle(h) {
        if (h) BASS_ChannelGetInfo(h, &info);
    }
    ~Stream() {
        if (handle) BASS_StreamFree(handle);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    int64_t frames() const {
        return int64_t(BASS_ChannelGetLength(handle, BASS_POS_BYTE) / (info.chans * 4));
    }
    // Reads in blocks of an odd size so that decoded frames straddle them.
    std::vector<float> Read(size_t maxFrames = SIZE_MAX) const {
        std::vector<float> out;
        std::vector<float> block(997 * info.chans);
        while (out.size() < maxFrames * info.chans && BASS_ChannelIsActive(handle)) {
            size_t want = std::min(block.size(), maxFrames * info.chans - out.size());
            DWORD got = BASS_ChannelGetData(handle, block.data(), DWORD(want * 4));
            if (got == DWORD(-1)) break;
            out.insert(out.end(), block.begin(), block.begin() + got / 4);
        }
        return out;
    }
};

Stream OpenFile(const std::string& path, QWORD offset = 0, QWORD length = 0) {
    return Stream(BASS_StreamCreateFile(FALSE, path.c_str(), offset, length, kDecodeFlags));
}
Stream OpenImage(const std::vector<uint8_t>& bytes) {
    return Stream(BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), kDecodeFlags));
}

// Largest difference between `got` and `want` from sample `at` of `want`;
// infinite when the sizes do not fit.
double MaxDiff(const std::vector<float>& got, const std::vector<float>& want, size_t at = 0) {
    if (at + got.size() > want.size()) return INFINITY;
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, double(std::fabs(got[i] - want[at + i])));
    return worst;
}

// The signal as a 16-bit WAV holds it.
std::vector<float> Quantized16(const std::vector<float>& s) {
    std::vector<float> q(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        q[i] = float(std::lround(std::fmax(-1.0, std::fmin(1.0, s[i])) * 32767.0)) / 32768.0f;
    return q;
}

struct Codec {
    const char* name;
    const char* ext;
    const char* args;  // ffmpeg encoding arguments; empty: the 16-bit source itself
    uint32_t rate;
    double seconds;
    bool lossless;
    // After a seek, against reading through from the start. Opus converges to
    // within rounding; AAC's noise substitution draws from a generator that
    // only an uninterrupted decode reproduces.
    double seekTolerance;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Codec& codec, std::ostream* out) {
    *out << codec.name;
}

const Codec kCodecs[] = {
    {"wav16", "wav", "", 44100, 1.5, true, 0},
    {"wavfloat", "wav", "-c:a pcm_f32le", 22050, 1.5, true, 0},
    {"flac", "flac", "-c:a flac", 44100, 2, true, 0},
    {"wavpack", "wv", "-c:a wavpack", 44100, 2, true, 0},
    {"tta", "tta", "-c:a tta", 44100, 2, true, 0},
    {"alac", "m4a", "-c:a alac", 44100, 2, true, 0},
    {"mp3", "mp3", "-c:a libmp3lame -b:a 128k", 44100, 2, false, 0},
    {"mp3long", "mp3", "-c:a libmp3lame -b:a 96k", 44100, 20, false, 0},
    {"vorbis", "ogg", "-c:a libvorbis", 44100, 2, false, 0},
    {"opus", "opus", "-c:a libopus -b:a 96k", 48000, 2, false, 1e-6},
    {"aac", "m4a", "-c:a aac", 44100, 2, false, 1e-4},
    {"wav24", "wav", "-c:a pcm_s24le", 44100, 1.5, true, 0},
    {"wav32", "wav", "-c:a pcm_s32le", 48000, 1.5, true, 0},
};

// One encoded file per codec, made once for the whole program.
struct Fixture {
    std::string path;
    std::vector<float> source;  // the 16-bit source signal
    vmtest::Decoded reference;  // what the ffmpeg tool decodes
};

vmtest::TempDir& Dir() {
    static vmtest::TempDir dir;
    return dir;
}

const Fixture& Encoded(const Codec& c) {
    static std::map<std::string, Fixture> made;
    auto it = made.find(c.name);
    if (it != made.end()) return it->second;
    Fixture f;
    auto signal = vmtest::Sines(c.rate, kChannels, size_t(c.rate * c.seconds));
    std::string wav = Dir().file(std::string(c.name) + "-source.wav");
    vmtest::WriteFile(wav, vmtest::Pcm16WavImage(c.rate, kChannels, signal));
    f.path = wav;
    if (*c.args) {
        f.path = Dir().file(std::string(c.name) + "." + c.ext);
        EXPECT_TRUE(vmtest::FfmpegEncode(wav, f.path, c.args)) << c.name;
    }
    f.source = Quantized16(signal);
    f.reference = vmtest::FfmpegDecode(f.path);
    return made.emplace(c.name, std::move(f)).first->second;
}

class DecodeCodec : public ::testing::TestWithParam<Codec> {};

TEST_P(DecodeCodec, DeliversWhatFfmpegDecodesWithAnExactLength) {
    const Codec& c = GetParam();
    const Fixture& f = Encoded(c);
    ASSERT_GT(f.reference.frames(), 0u);
    Stream s = OpenFile(f.path);
    ASSERT_NE(s.handle, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(s.info.freq, f.reference.rate);
    EXPECT_EQ(s.info.chans, f.reference.channels);
    EXPECT_EQ(s.frames(), int64_t(f.reference.frames()));

    auto all = s.Read();
    EXPECT_EQ(all.size(), f.reference.samples.size());
    EXPECT_EQ(MaxDiff(all, f.reference.samples), 0.0);
    if (c.lossless) {
        EXPECT_EQ(all, f.source);
    }
    EXPECT_EQ(BASS_ChannelIsActive(s.handle), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_ChannelGetPosition(s.handle, BASS_POS_BYTE), all.size() * 4);
    float extra[8];
    EXPECT_EQ(BASS_ChannelGetData(s.handle, extra, sizeof extra), DWORD(-1));
}

TEST_P(DecodeCodec, SeekingThenReadingEqualsReadingThrough) {
    const Codec& c = GetParam();
    const Fixture& f = Encoded(c);
    const auto& want = f.reference.samples;
    Stream s = OpenFile(f.path);
    ASSERT_NE(s.handle, 0u);
    const int64_t length = s.frames();
    const QWORD frameBytes = s.info.chans * 4;
    // Backwards and forwards, near the start, far in, at the very end, and
    // back to the start (which must repeat the gapless start exactly).
    for (int64_t target : {length / 2, length / 5, int64_t(7), length - 700, length * 3 / 4,
                           length - 1, length, int64_t(0), int64_t(c.rate / 2)}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(BASS_ChannelSetPosition(s.handle, QWORD(target) * frameBytes, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(s.handle, BASS_POS_BYTE), QWORD(target) * frameBytes);
        auto got = s.Read(4096);
        EXPECT_EQ(int64_t(got.size() / s.info.chans), std::min<int64_t>(4096, length - target));
        double tolerance = target == 0 ? 0 : c.seekTolerance;
        EXPECT_LE(MaxDiff(got, want, size_t(target) * s.info.chans), tolerance);
    }
    EXPECT_FALSE(BASS_ChannelSetPosition(s.handle, QWORD(length + 1) * frameBytes, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
}

TEST_P(DecodeCodec, MemoryImageDecodesLikeTheFile) {
    const Fixture& f = Encoded(GetParam());
    auto bytes = vmtest::ReadFile(f.path);
    Stream s = OpenImage(bytes);
    ASSERT_NE(s.handle, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(s.frames(), int64_t(f.reference.frames()));
    EXPECT_EQ(MaxDiff(s.Read(), f.reference.samples), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeCodec, ::testing::ValuesIn(kCodecs),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DecodeCodecName, IsFfmpegsShortName) {
    for (const char* name : {"wav16", "flac", "mp3", "opus"}) {
        const Codec& c = *std::find_if(std::begin(kCodecs), std::end(kCodecs), [&](const Codec& k) {
            return std::strcmp(k.name, name) == 0;
        });
        Stream s = OpenFile(Encoded(c).path);
        ASSERT_NE(s.handle, 0u);
        const char* want = std::strcmp(name, "wav16") == 0 ? "pcm_s16le" : name;
        EXPECT_STREQ(VmAudio_ChannelCodecName(s.handle), want);
    }
}

// Integer PCM takes every value to the float the ffmpeg tool makes of it:
// each 16-bit value, and 24- and 32-bit values at the extremes and where a
// float cannot hold a 32-bit value exactly. The odd counts leave a rest after
// any run of whole vectors.
TEST(DecodePcm, EveryIntegerBecomesWhatFfmpegMakesOfIt) {
    std::mt19937 random(7);
    auto values = [&](int bits, std::vector<int32_t> fixed, size_t count) {
        const int32_t top = int32_t((int64_t(1) << (bits - 1)) - 1);
        std::uniform_int_distribution<int32_t> any(-top - 1, top);
        fixed.insert(fixed.end(), {-top - 1, top, -1, 0, 1});
        while (fixed.size() < count) fixed.push_back(any(random));
        return fixed;
    };
    std::vector<int32_t> every16(65537);
    for (size_t i = 0; i < every16.size(); ++i) every16[i] = int32_t(i % 65536) - 32768;
    struct Case {
        uint16_t bits;
        uint32_t channels;
        std::vector<int32_t> samples;
    };
    for (const Case& c : {Case{16, 1, every16}, Case{24, 2, values(24, {}, 20002)},
                          Case{32, 2, values(32, {16777217, -16777219, 2147483520}, 20002)}}) {
        SCOPED_TRACE(c.bits);
        const auto bytes = vmtest::IntegerWavImage(44100, c.channels, c.bits, c.samples);
        const std::string path = Dir().file("pcm" + std::to_string(c.bits) + ".wav");
        vmtest::WriteFile(path, bytes);
        const auto reference = vmtest::FfmpegDecode(path);
        ASSERT_EQ(reference.samples.size(), c.samples.size());
        Stream file = OpenFile(path);
        Stream image = OpenImage(bytes);
        for (const Stream* s : {&file, &image}) {
            ASSERT_NE(s->handle, 0u);
            EXPECT_EQ(s->Read(), reference.samples);
        }
    }
}

// The codec names that `openings` openings of `path` find, made from as many
// threads at once and then once more after them.
std::vector<std::string> CodecsOfOpenings(const std::string& path, int openings) {
    std::vector<std::string> codecs(static_cast<size_t>(openings) + 1);
    auto open = [&](size_t k) {
        Stream s = OpenFile(path);
        const char* codec = s.handle != 0 ? VmAudio_ChannelCodecName(s.handle) : nullptr;
        codecs[k] = codec != nullptr ? codec : "(not opened)";
    };
    {
        std::vector<std::jthread> threads;
        for (size_t k = 0; k < static_cast<size_t>(openings); ++k) threads.emplace_back(open, k);
    }
    open(static_cast<size_t>(openings));
    return codecs;
}

// DTS carried as 16-bit PCM in a WAV file is found and decoded as DTS, also
// when the file was opened before as plain PCM and then rewritten in place
// with the same length, and when several threads open it at once.
TEST(DecodeHidden, DtsInPcmWavIsFoundEvenInAFileOnceSeenAsPlainPcm) {
    const std::string source = Dir().file("hidden-source.wav");
    const std::string dts = Dir().file("hidden.dts");
    vmtest::WriteFile(source, vmtest::Pcm16WavImage(44100, 2, vmtest::Sines(44100, 2, 44100)));
    ASSERT_TRUE(vmtest::FfmpegEncode(source, dts, "-c:a dca -strict -2 -f dts"));
    // The big-endian stream's byte pairs as little-endian samples.
    const std::vector<uint8_t> stream = vmtest::ReadFile(dts);
    std::vector<int32_t> hidden, plain;
    for (size_t i = 0; i + 4 <= stream.size(); i += 2) {
        hidden.push_back(int16_t(stream[i] << 8 | stream[i + 1]));
        plain.push_back(int32_t(i % 2000) - 1000);
    }
    const std::string path = Dir().file("hidden.wav");
    vmtest::WriteFile(path, vmtest::IntegerWavImage(44100, 2, 16, plain));
    EXPECT_EQ(CodecsOfOpenings(path, 4), std::vector<std::string>(5, "pcm_s16le"));
    vmtest::WriteFile(path, vmtest::IntegerWavImage(44100, 2, 16, hidden));
    EXPECT_EQ(CodecsOfOpenings(path, 4), std::vector<std::string>(5, "dts"));
    // A file not seen before, first opened from several threads at once.
    const std::string fresh = Dir().file("hidden-fresh.wav");
    vmtest::WriteFile(fresh, vmtest::IntegerWavImage(44100, 2, 16, hidden));
    EXPECT_EQ(CodecsOfOpenings(fresh, 4), std::vector<std::string>(5, "dts"));
}

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Damaged files load with the length they really decode to, as files and as
// memory images.
TEST(DecodeDamaged, WavHeadersThatLieAboutTheirData) {
    auto signal = vmtest::Sines(8000, kChannels, 5000);
    auto good = vmtest::Pcm16WavImage(8000, kChannels, signal);
    constexpr size_t kDataSizeAt = 40;  // the data chunk's size in our WAV header
    auto truncated = good;
    truncated.resize(good.size() - 1001);  // ends within a frame
    auto streamedZero = good;
    PutLe32(streamedZero, kDataSizeAt, 0);
    auto streamedMax = good;
    PutLe32(streamedMax, kDataSizeAt, 0xFFFFFFFF);
    auto trailingByte = streamedMax;
    trailingByte.push_back(0x55);  // half a sample after the last frame
    auto shortClaim = good;        // claims less than present: the rest is no audio
    PutLe32(shortClaim, kDataSizeAt, 4000 * 4 + 2);

    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        size_t frames;
    };
    for (const Case& c :
         {Case{"truncated", truncated, 5000 - 251}, Case{"size0", streamedZero, 5000},
          Case{"sizeFFFFFFFF", streamedMax, 5000}, Case{"trailing", trailingByte, 5000},
          Case{"short", shortClaim, 4000}}) {
        SCOPED_TRACE(c.name);
        std::string path = Dir().file(std::string("damaged-") + c.name + ".wav");
        vmtest::WriteFile(path, c.bytes);
        auto reference = vmtest::FfmpegDecode(path);
        EXPECT_EQ(reference.frames(), c.frames);
        Stream file = OpenFile(path);
        Stream image = OpenImage(c.bytes);
        for (const Stream* s : {&file, &image}) {
            ASSERT_NE(s->handle, 0u);
            EXPECT_EQ(s->frames(), int64_t(c.frames));
            EXPECT_EQ(MaxDiff(s->Read(), reference.samples), 0.0);
        }
    }
}

// FLAC whose header does not know its length, or knows a longer one.
TEST(DecodeDamaged, FlacWithoutOrWithAWrongTotal) {
    const Fixture& f = Encoded(kCodecs[2]);
    ASSERT_STREQ(kCodecs[2].name, "flac");
    auto good = vmtest::ReadFile(f.path);
    ASSERT_EQ(std::memcmp(good.data(), "fLaC", 4), 0);
    // STREAMINFO follows the 4-byte block header; its 36-bit total begins in
    // the low nibble of its 14th byte.
    auto noTotal = good;
    noTotal[8 + 13] &= 0xF0;
    std::fill(noTotal.begin() + 8 + 14, noTotal.begin() + 8 + 18, 0);
    auto truncated = good;
    truncated.resize(good.size() * 3 / 5);

    for (const auto* bytes : {&noTotal, &truncated}) {
        std::string path = Dir().file(bytes == &noTotal ? "no-total.flac" : "truncated.flac");
        SCOPED_TRACE(path);
        vmtest::WriteFile(path, *bytes);
        auto reference = vmtest::FfmpegDecode(path);
        ASSERT_GT(reference.frames(), 0u);
        Stream file = OpenFile(path);
        Stream image = OpenImage(*bytes);
        for (const Stream* s : {&file, &image}) {
            ASSERT_NE(s->handle, 0u);
            EXPECT_EQ(s->frames(), int64_t(reference.frames()));
            EXPECT_EQ(MaxDiff(s->Read(), reference.samples), 0.0);
        }
        int64_t middle = file.frames() / 2;
        ASSERT_TRUE(BASS_ChannelSetPosition(file.handle, QWORD(middle) * kChannels * 4, 0));
        EXPECT_EQ(MaxDiff(file.Read(), reference.samples, size_t(middle) * kChannels), 0.0);
    }
}

// A chained Ogg file whose second link has another rate and channel count:
// all of it comes at the first format, converted as the ffmpeg tool converts
// it, and its length is what it really decodes to (the last link's granule
// position says something else).
TEST(DecodeDamaged, FormatChangingMidway) {
    std::vector<uint8_t> chained;
    struct Link {
        uint32_t rate, channels;
        size_t frames;
    };
    for (Link link : {Link{44100, 2, 30000}, Link{22050, 1, 20000}}) {
        std::string wav = Dir().file("link.wav"), ogg = Dir().file("link.ogg");
        vmtest::WriteFile(
            wav, vmtest::Pcm16WavImage(link.rate, link.channels,
                                       vmtest::Sines(link.rate, link.channels, link.frames)));
        ASSERT_TRUE(vmtest::FfmpegEncode(wav, ogg, "-c:a libvorbis"));
        auto bytes = vmtest::ReadFile(ogg);
        chained.insert(chained.end(), bytes.begin(), bytes.end());
    }
    std::string path = Dir().file("chained.ogg");
    vmtest::WriteFile(path, chained);
    auto reference = vmtest::FfmpegDecode(path);

    Stream s = OpenFile(path);
    ASSERT_NE(s.handle, 0u);
    EXPECT_EQ(s.info.freq, 44100u);
    EXPECT_EQ(s.info.chans, 2u);
    EXPECT_EQ(s.frames(), int64_t(reference.frames()));
    auto all = s.Read();
    EXPECT_EQ(all.size(), size_t(s.frames()) * 2);
    EXPECT_LE(MaxDiff(all, reference.samples), 1e-6);
    for (int64_t target : {int64_t(20000), s.frames() - 5000}) {
        ASSERT_TRUE(BASS_ChannelSetPosition(s.handle, QWORD(target) * 8, BASS_POS_BYTE));
        EXPECT_EQ(MaxDiff(s.Read(), all, size_t(target) * 2), 0.0);
    }
}

// A part of a file given by offset and length decodes like a file of its own.
TEST(DecodeFileRegion, OffsetAndLengthSelectTheAudio) {
    for (const char* name : {"wav16", "mp3"}) {
        SCOPED_TRACE(name);
        const Codec& c = *std::find_if(std::begin(kCodecs), std::end(kCodecs), [&](const Codec& k) {
            return std::strcmp(k.name, name) == 0;
        });
        const Fixture& f = Encoded(c);
        auto audio = vmtest::ReadFile(f.path);
        std::vector<uint8_t> wrapped(1234, 0xFF);
        wrapped.insert(wrapped.end(), audio.begin(), audio.end());
        wrapped.insert(wrapped.end(), 3000, 0xFF);
        std::string path = Dir().file(std::string("wrapped-") + name);
        vmtest::WriteFile(path, wrapped);
        Stream s = OpenFile(path, 1234, audio.size());
        ASSERT_NE(s.handle, 0u) << BASS_ErrorGetCode();
        EXPECT_EQ(s.frames(), int64_t(f.reference.frames()));
        EXPECT_EQ(MaxDiff(s.Read(), f.reference.samples), 0.0);
    }
}

// Playlists and scripts that name other files, and data that is no audio, are
// refused whether they come as files or as memory images; nothing they name
// is opened.
TEST(DecodeRefused, PlaylistsScriptsAndGarbage) {
    const std::string target = Encoded(kCodecs[0]).path;
    std::vector<uint8_t> garbage(4000);
    std::mt19937 random(7);
    for (auto& b : garbage) b = uint8_t(random());
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"playlist.m3u8",
         text("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.5,\n" + target +
              "\n#EXT-X-ENDLIST\n")},
        {"script.ffconcat", text("ffconcat version 1.0\nfile '" + target + "'\n")},
        {"garbage.mp3", garbage},
        {"empty.wav", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Dir().file(c.name);
        vmtest::WriteFile(path, c.bytes);
        EXPECT_EQ(OpenFile(path).handle, 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
        if (!c.bytes.empty()) {
            EXPECT_EQ(OpenImage(c.bytes).handle, 0u);
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
        }
    }
    for (const char* missing :
         {"no-such-file.wav", "http://localhost/x.mp3", "concat:a.wav|b.wav"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(OpenFile(missing).handle, 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    }
}

}  // namespace
