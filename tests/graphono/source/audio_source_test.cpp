/*
 * Checks how a source name becomes a readable audio handle, from parsing the text to pulling
 * samples through a decoding mixer. The name tests hand strings straight to the two parsers, while
 * the SourceAccess tests go through OpenSource, whose result pairs a handle with a Borrowed flag
 * that decides who frees it. Handles that are not borrowed are freed inside the tests, and the
 * success of that call is itself a check. Function binding is tried on local tables. The instance
 * count outlives a test, so it is compared with a value read beforehand.
 */
#include "graphono/source/audio_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "fixtures.h"
#include "graphono/source/audio_library.h"
#include "vorimend/utf.h"

namespace {

using graphono::AudioCore;

// Both libraries are loaded once for the suite, before its first test; a failed load is fatal
// there, since the tests below call BASS directly.
class SourceAccess : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(graphono::LoadBASS());
        ASSERT_TRUE(graphono::LoadBASSmix());
    }
};

// Decimal digits are ASCII, so widening them one by one to char16_t gives the right UTF-16 text.
std::u16string ChannelName(DWORD handle) {
    std::u16string name = u"BASSCHANNEL:";
    for (char c : std::to_string(handle)) name += static_cast<char16_t>(c);
    return name;
}

TEST(SourceNames, ChannelNumbersAreUnsigned32BitDecimals) {
    // A channel of 0 stands for a refused name. 4294967295 is the largest 32-bit value and still
    // passes; one more is refused, as are signs, blanks and trailing letters, while leading zeros
    // are accepted.
    const struct {
        std::u16string name;
        DWORD channel;
    } cases[] = {
        {u"BASSCHANNEL:17", 17},
        {u"BASSCHANNEL:007", 7},
        {u"BASSCHANNEL:4294967295", 4294967295u},
        {u"BASSCHANNEL:4294967296", 0},
        {u"BASSCHANNEL:99999999999999999999999", 0},
        {u"BASSCHANNEL:-5", 0},
        {u"BASSCHANNEL:+5", 0},
        {u"BASSCHANNEL: 5", 0},
        {u"BASSCHANNEL:abc", 0},
        {u"BASSCHANNEL:12abc", 0},
        {u"BASSCHANNEL:", 0},
        {u"basschannel:5", 0},  // the prefix is case-sensitive
        {u"BASSCHANNEL5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphono::ChannelFromName(c.name), c.channel)
            << std::string(c.name.begin(), c.name.end());
    }
}

TEST(SourceNames, MemoryImagesNeedAddressCommaLength) {
    // The two parts are judged separately, so a bad one becomes 0 and leaves the other intact.
    // With "4096,1,2" the split is at the first comma: the address is 4096, and "1,2" is no
    // number, so the length is 0.
    const struct {
        std::u16string name;
        uint64_t address, length;
    } cases[] = {
        {u"POINTER:4096,100", 4096, 100},
        {u"POINTER:18446744073709551615,1", 18446744073709551615u, 1},
        {u"POINTER:18446744073709551616,1", 0, 1},
        {u"POINTER:abc,100", 0, 100},
        {u"POINTER:4096,", 4096, 0},
        {u"POINTER:4096,1,2", 4096, 0},
        {u"POINTER:4096", 0, 0},  // no comma: neither part is a number
        {u"POINTER:", 0, 0},
    };
    for (const auto& c : cases) {
        const auto image = graphono::MemoryImageFromName(c.name);
        EXPECT_EQ(image.address, c.address) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(image.length, c.length) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(AudioBinding, AMissingLibraryOrEntryPointLeavesAGroupUnresolved) {
    graphono::TAudioCore core;
    EXPECT_FALSE(graphono::ResolveAudioCore("libvorimend_no_such_library.so.1", core));
    // The bitmap library loads but has none of the audio entry points.
    EXPECT_FALSE(graphono::ResolveAudioCore("libvorimend_gdi.so.1", core));
    // Checked after both failures, so neither the missing library nor the one without the entry
    // points may leave a pointer behind.
    EXPECT_EQ(core.Init, nullptr);
    graphono::TAudioMixer mixer;
    EXPECT_FALSE(graphono::ResolveAudioMixer("libvorimend_gdi.so.1", mixer));
    EXPECT_EQ(mixer.StreamCreate, nullptr);
    // The real library resolves both groups.
    EXPECT_TRUE(graphono::ResolveAudioCore(graphono::kAudioLibrary, core));
    EXPECT_TRUE(graphono::ResolveAudioMixer(graphono::kAudioLibrary, mixer));
}

TEST_F(SourceAccess, TheHostsChannelsAreReadableThroughTheBinding) {
    vmtest::WavStream host(2, vmtest::Sines(8000, 2, 1000));
    ASSERT_NE(host.handle(), 0u);
    const auto* core = AudioCore();
    ASSERT_NE(core, nullptr);
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(core->ChannelGetInfo(host.handle(), &info));
    EXPECT_EQ(info.chans, 2u);
    // Lengths are in bytes: 1000 frames of 2 float channels take 1000 x 2 x 4 = 8000.
    EXPECT_EQ(core->ChannelGetLength(host.handle(), BASS_POS_BYTE), 1000u * 8);

    const auto opened = graphono::OpenSource(ChannelName(host.handle()));
    EXPECT_EQ(opened.Handle, host.handle());
    // The handle is the host's own, not a copy, so the test must not free it.
    EXPECT_TRUE(opened.Borrowed);
    EXPECT_EQ(graphono::SourceFrames(opened.Handle), 1000);
}

TEST_F(SourceAccess, MemoryImagesOpenInPlace) {
    // The stream reads these bytes where they lie, so the vector must stay alive and unresized
    // until the stream is freed.
    auto image = vmtest::FloatWavImage(8000, 1, std::vector<float>(500, 0.25f));
    const std::string name =
        "POINTER:" + std::to_string(reinterpret_cast<uintptr_t>(image.data())) + "," +
        std::to_string(image.size());
    const auto opened = graphono::OpenSource(vm::FileNameToUtf16(name));
    ASSERT_NE(opened.Handle, 0u);
    EXPECT_FALSE(opened.Borrowed);
    EXPECT_EQ(graphono::SourceFrames(opened.Handle), 500);
    EXPECT_TRUE(BASS_StreamFree(opened.Handle));

    // An address without a comma and length opens nothing, and neither does a null address with a
    // valid length.
    EXPECT_EQ(graphono::OpenSource(u"POINTER:" + vm::FileNameToUtf16(std::to_string(
                                                     reinterpret_cast<uintptr_t>(image.data()))))
                  .Handle,
              0u);
    EXPECT_EQ(graphono::OpenSource(u"POINTER:0,100").Handle, 0u);
}

// A ProTracker module: one pattern with one note of a looped square wave.
std::vector<uint8_t> TinyModule() {
    // Header, one pattern of 64 rows x 4 channels x 4 bytes = 1024, then 64 bytes of sample. The
    // header is 20 bytes of title, 31 sample entries of 30 bytes (up to 950), 2 + 128 bytes of
    // song order and the 4-byte tag at 1080.
    std::vector<uint8_t> m(1084 + 1024 + 64, 0);
    std::memcpy(m.data(), "vmtest tune", 11);
    uint8_t* sample = m.data() + 20;
    // Words are big-endian, so the low byte is the second one; 32 words are the 64 bytes filled in
    // below.
    sample[23] = 32;  // length in words
    sample[25] = 64;  // volume
    sample[29] = 32;  // loop length in words
    m[950] = 1;       // song length
    m[951] = 127;
    std::memcpy(m.data() + 1080, "M.K.", 4);
    uint8_t* note = m.data() + 1084;
    note[0] = 0x01;  // period 428 = 0x1AC
    note[1] = 0xAC;
    note[2] = 0x10;  // sample 1
    // As signed bytes 0x60 is +96 and 0xA0 is -96: one square cycle, half high and half low.
    for (int i = 0; i < 64; ++i) m[1084 + 1024 + i] = (i < 32) ? 0x60 : 0xA0;
    return m;
}

TEST_F(SourceAccess, FilesAreTriedAsTrackerMusicFirstThenAsStreams) {
    vmtest::TempDir dir;
    const std::string module = dir.file("tune.mod");
    vmtest::WriteFile(module, TinyModule());
    // A name beyond ASCII, with a character outside the basic plane, reaches
    // the file system as UTF-8.
    const std::string wave = dir.file("w\xC3\xA4ve \xF0\x9D\x84\x9E.wav");
    vmtest::WriteFile(wave, vmtest::FloatWavImage(8000, 2, vmtest::Sines(8000, 2, 300)));

    const auto music = graphono::OpenSource(vm::FileNameToUtf16(module));
    ASSERT_NE(music.Handle, 0u);
    EXPECT_FALSE(music.Borrowed);
    // Which free call succeeds tells which way the file was opened.
    EXPECT_FALSE(BASS_StreamFree(music.Handle));  // music is no stream
    EXPECT_TRUE(BASS_MusicFree(music.Handle));

    // The file's own name is spelled here as UTF-16, with a surrogate pair for U+1D11E, rather
    // than converted from the bytes above, so OpenSource has to produce those bytes itself.
    std::u16string waveName =
        vm::FileNameToUtf16(dir.path().string()) + u"/w\u00E4ve \U0001D11E.wav";
    const auto stream = graphono::OpenSource(waveName);
    ASSERT_NE(stream.Handle, 0u);
    EXPECT_EQ(graphono::SourceFrames(stream.Handle), 300);
    EXPECT_TRUE(BASS_StreamFree(stream.Handle));

    // Bytes that are not UTF-8 (a Latin-1 name, a cut-off sequence) are
    // still the file's name.
    const std::string latin1 = dir.file("w\xE4ve \xE2\x82.wav");
    vmtest::WriteFile(latin1, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 200)));
    // The name has to survive the trip to UTF-16 and back byte for byte, or the file would not be
    // found.
    const auto raw = graphono::OpenSource(vm::FileNameToUtf16(latin1));
    ASSERT_NE(raw.Handle, 0u);
    EXPECT_EQ(graphono::SourceFrames(raw.Handle), 200);
    EXPECT_TRUE(BASS_StreamFree(raw.Handle));

    EXPECT_EQ(graphono::OpenSource(vm::FileNameToUtf16(dir.file("missing.wav"))).Handle, 0u);
}

TEST_F(SourceAccess, DecodingMixerDownmixesFromTheStartSample) {
    // The left channel is a ramp and the right a constant, so a mixed value identifies its frame:
    // frame 600 gives (0.6 + 0.5) / 2 = 0.55.
    std::vector<float> stereo;
    for (int i = 0; i < 1000; ++i) {
        stereo.push_back(static_cast<float>(i) / 1000.0f);
        stereo.push_back(0.5f);
    }
    vmtest::WavStream host(2, stereo);
    const HSTREAM mixer = graphono::OpenDecodingMixer(host.handle(), true, 600, 1);
    ASSERT_NE(mixer, 0u);
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(mixer, &info));
    EXPECT_EQ(info.chans, 1u);
    EXPECT_EQ(info.freq, 8000u);
    const auto mono = vmtest::ReadToEnd(mixer, 1);
    // Reading starts at frame 600 of 1000, which leaves 400.
    ASSERT_EQ(mono.size(), 400u);
    EXPECT_FLOAT_EQ(mono[0], (0.6f + 0.5f) / 2);
    EXPECT_FLOAT_EQ(mono[399], (0.999f + 0.5f) / 2);
    EXPECT_TRUE(BASS_StreamFree(mixer));
    // A borrowed channel outlives the mixer, left where reading ended.
    EXPECT_EQ(BASS_ChannelGetPosition(host.handle(), BASS_POS_BYTE), 1000u * 8);

    auto image = vmtest::FloatWavImage(8000, 1, std::vector<float>(100, 0.25f));
    const HSTREAM owned =
        BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), vmtest::kDecodeFloat);
    // Passing false hands the source over to the mixer. The mono input must reach both outputs at
    // full level, 0.25 and not half of it, giving 100 x 2 values.
    const HSTREAM ownedMixer = graphono::OpenDecodingMixer(owned, false, 0, 2);
    ASSERT_NE(ownedMixer, 0u);
    const auto both = vmtest::ReadToEnd(ownedMixer, 2);
    ASSERT_EQ(both.size(), 200u);
    EXPECT_EQ(both[0], 0.25f);
    EXPECT_EQ(both[1], 0.25f);
    EXPECT_TRUE(BASS_StreamFree(ownedMixer));
    // An owned source goes with its mixer.
    EXPECT_FALSE(BASS_ChannelGetInfo(owned, &info));
}

TEST(AudioInstances, OnlyInstancesWithDoFreeBASSUncountThemselves) {
    // Instances left counted elsewhere in the process would upset an absolute number, so only
    // differences are compared.
    const int64_t before = graphono::AudioInstanceCount();
    {
        std::vector<std::unique_ptr<graphono::TAudioInstance>> objects;
        for (int i = 0; i < 10; ++i)
            objects.push_back(std::make_unique<graphono::TAudioInstance>(true));
        EXPECT_EQ(graphono::AudioInstanceCount(), before + 10);
        // The flag is set on one of the ten after construction and takes effect at destruction:
        // ten are counted, one is taken off, and nine stay counted although their objects are
        // gone.
        objects.back()->DoFreeBASS = true;
    }
    EXPECT_EQ(graphono::AudioInstanceCount(), before + 9);
    ASSERT_NE(graphono::AudioCore(), nullptr);
    ASSERT_NE(graphono::AudioMixer(), nullptr);
    // The "no sound" device is still initialised.
    EXPECT_TRUE(graphono::BASSInitializedByLibrary());
    // A second initialisation of device 0 must fail with "already", which shows that destroying
    // the flagged instance did not shut the device down.
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
}

}  // namespace
