// Handles, devices, in-place float WAV images, decoder modules and tracker
// music, through the C entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "audio_streams.h"
#include "fixtures.h"
#include "test_decoder.h"
#include "vorimend_audio.h"

namespace {

using vmtest::kDecodeFloat;
using vmtest::ReadToEnd;

TEST(Handles, BadStaleAndForeignHandlesAreErrors) {
    auto image = vmtest::FloatWavImage(8000, 1, std::vector<float>(100, 0.25f));
    // The stream reads from the caller's block, so `image` has to outlive each stream made on it.
    HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), kDecodeFloat);
    ASSERT_NE(h, 0u);
    BASS_CHANNELINFO info;
    float buf[16];
    // Used just before it is freed, so this thread has it at hand.
    ASSERT_EQ(BASS_ChannelGetData(h, buf, sizeof buf), DWORD(sizeof buf));
    EXPECT_TRUE(BASS_StreamFree(h));

    // The null handle, a small number that was not handed out here, the handle just freed and the
    // largest value.
    for (DWORD bad : {DWORD(0), DWORD(5), h, DWORD(0xFFFFFFFF)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(BASS_ChannelGetInfo(bad, &info));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        EXPECT_EQ(BASS_ChannelGetLength(bad, BASS_POS_BYTE), QWORD(-1));
        EXPECT_EQ(BASS_ChannelGetData(bad, buf, sizeof buf), DWORD(-1));
        // This call has no failure value of its own: a bad handle reads as stopped, so callers
        // cannot tell it from a stream at its end.
        EXPECT_EQ(BASS_ChannelIsActive(bad), DWORD(BASS_ACTIVE_STOPPED));
        EXPECT_FALSE(BASS_StreamFree(bad));
        // The error code belongs to the latest call on this thread and is therefore read directly
        // after the call it explains.
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
    // A new stream never gets the freed handle back.
    HSTREAM again = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), kDecodeFloat);
    EXPECT_NE(again, h);
    // Freed by another thread while this one has it at hand.
    ASSERT_EQ(BASS_ChannelGetData(again, buf, sizeof buf), DWORD(sizeof buf));
    // The join orders the free before the read that follows, so the outcome does not depend on
    // timing.
    std::thread([&] { EXPECT_TRUE(BASS_StreamFree(again)); }).join();
    EXPECT_EQ(BASS_ChannelGetData(again, buf, sizeof buf), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST(Handles, StreamsAreUsableFromManyThreads) {
    auto samples = vmtest::Sines(8000, 2, 20000);
    auto image = vmtest::FloatWavImage(8000, 2, samples);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // All threads read the one image at once, which works because none writes to it.
                // The float samples need no conversion, so they can be compared exactly.
                HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), kDecodeFloat);
                if (h && ReadToEnd(h, 2) == samples && BASS_StreamFree(h)) ++good;
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads x 20 rounds. A round counts only if opening, reading and freeing all succeeded.
    EXPECT_EQ(good, 80);
}

// The device state belongs to the whole process and the steps build on each other: the refused
// device 1 leaves nothing initialised, which the next call confirms, and the last successful free
// restores the state found at the start.
TEST(Device, OnlyTheNoSoundDeviceExists) {
    EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_FALSE(BASS_SetDevice(0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_TRUE(BASS_SetDevice(0));
    EXPECT_TRUE(BASS_Free());
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST(FloatWavImage, IsReadInPlaceAndBoundedByTheGivenLength) {
    std::vector<float> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) / 1000.0f;
    auto image = vmtest::FloatWavImage(22050, 1, samples);
    // The header states all 1000 samples; the stream is given only 600.
    QWORD length = 44 + 600 * 4;
    HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, length, kDecodeFloat);
    ASSERT_NE(h, 0u);
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, 22050u);
    EXPECT_EQ(info.chans, 1u);
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 600u * 4);

    // Written after the stream was made: seen by the next read.
    float* inBlock = reinterpret_cast<float*>(image.data() + 44);
    inBlock[10] = -0.75f;
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 10 * 4, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 40u);
    float got[4];
    ASSERT_EQ(BASS_ChannelGetData(h, got, sizeof got), sizeof got);
    EXPECT_EQ(got[0], -0.75f);
    // The neighbour still holds its first value, 0.011.
    EXPECT_EQ(got[1], samples[11]);

    EXPECT_FALSE(BASS_ChannelSetPosition(h, 601 * 4, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    // The end itself, sample 600, is a valid position, though 601 is not. Nothing can be read
    // there, and the error is then "ended" and not "position".
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 600 * 4, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_ChannelGetData(h, got, sizeof got), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    // The conversion uses only the format: 22 050 samples are one second although this stream
    // holds just 600.
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, 22050 * 4), 1.0);
    BASS_StreamFree(h);
}

TEST(FloatWavImage, InterleavedAndStreamedHeaders) {
    auto samples = vmtest::Sines(48000, 3, 500);
    for (uint32_t stated : {0u, 0xFFFFFFFFu, 1u << 30}) {
        SCOPED_TRACE(stated);
        auto image = vmtest::FloatWavImage(48000, 3, samples);
        // Byte 40 holds the size of the data chunk. Whether it states nothing, the largest value
        // or 2^30 bytes, the length must come from the 500 x 3 x 4 = 6000 bytes present.
        std::memcpy(image.data() + 40, &stated, 4);
        HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), kDecodeFloat);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), samples.size() * 4);
        EXPECT_EQ(ReadToEnd(h, 3), samples);
        BASS_StreamFree(h);
    }
}

class DecoderModule : public ::testing::Test {
protected:
    // The module stays loaded for the whole process, so the tests of this fixture can open its
    // format without loading it themselves.
    static void SetUpTestSuite() { ASSERT_NE(BASS_PluginLoad(vmtest::kTestDecoderModule, 0), 0u); }
};

TEST_F(DecoderModule, LoadsOnceFromTheProgramFolderOnly) {
    // Already loaded by the suite setup, so both calls must return the same handle, whatever the
    // flags.
    HPLUGIN first = BASS_PluginLoad(vmtest::kTestDecoderModule, BASS_UNICODE);
    EXPECT_EQ(BASS_PluginLoad(vmtest::kTestDecoderModule, 0), first);

    EXPECT_EQ(BASS_PluginLoad("no-such-module.so", 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

    // A library that is not a decoder module is refused and unloaded.
    vmtest::TempDir dir;
    // Linux gives the path of the running program through this link; the audio library is expected
    // in the `lib` folder beside the program's own.
    auto self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    auto audio = self.parent_path() / "lib" / "libvorimend_audio.so.1";
    EXPECT_EQ(BASS_PluginLoad(audio.c_str(), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);

    // A module in the working directory is not looked at.
    auto cwd = std::filesystem::current_path();
    // A genuine module under a new name: its content cannot be the cause of the refusal.
    std::filesystem::copy_file(self / vmtest::kTestDecoderModule, dir.path() / "cwd-module.so");
    std::filesystem::current_path(dir.path());
    HPLUGIN fromCwd = BASS_PluginLoad("cwd-module.so", 0);
    // The working directory is shared by the whole process, so it is put back before the result is
    // checked and before `dir` goes out of scope.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(fromCwd, 0u);
}

TEST_F(DecoderModule, DecodesFilesAndImagesTheBuiltInDecodersRefuse) {
    auto bytes = vmtest::TestDecoderFile(16000, 2, 3000, 3000);
    vmtest::TempDir dir;
    vmtest::WriteFile(dir.file("x.vmt"), bytes);
    HSTREAM fromFile = BASS_StreamCreateFile(FALSE, dir.file("x.vmt").c_str(), 0, 0, kDecodeFloat);
    HSTREAM fromMemory = BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), kDecodeFloat);
    for (HSTREAM h : {fromFile, fromMemory}) {
        ASSERT_NE(h, 0u);
        // The codec name shows that the module decoded the data and not a built-in decoder.
        EXPECT_STREQ(VmAudio_ChannelCodecName(h), "vmtest");
        EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 3000u * 2 * 4);
        auto got = ReadToEnd(h, 2);
        ASSERT_EQ(got.size(), 6000u);
        // Index 2 x 2999 + 1 = 5999 is the last float: frame 2999, second channel.
        EXPECT_EQ(got[2 * 2999 + 1], vmtest::TestDecoderSample(2999, 1));
        BASS_StreamFree(h);
    }
}

// A ProTracker module: one pattern with one note of a looped square wave.
std::vector<uint8_t> TinyModule() {
    // 1084 bytes of header, one pattern of 64 rows x 4 channels x 4 bytes, and 64 bytes of sample.
    std::vector<uint8_t> m(1084 + 1024 + 64, 0);
    std::memcpy(m.data(), "vmtest tune", 11);
    uint8_t* sample = m.data() + 20;
    sample[22] = 0;
    // Lengths are big-endian 16-bit words, so the low byte comes second: 32 words are the 64 bytes
    // of the wave.
    sample[23] = 32;  // length in words
    sample[25] = 64;  // volume
    sample[27] = 0;   // loop start
    sample[29] = 32;  // loop length in words
    // The 31 sample headers of 30 bytes start at byte 20 and end at 950.
    m[950] = 1;       // song length
    m[951] = 127;
    // This tag marks the layout with 31 samples and four channels.
    std::memcpy(m.data() + 1080, "M.K.", 4);
    uint8_t* note = m.data() + 1084;
    note[0] = 0x01;  // sample 1 (high nibble 0), period 428 = 0x1AC
    note[1] = 0xAC;
    // The high nibble is the low half of the sample number, so this selects sample 1.
    note[2] = 0x10;
    // Sample bytes are signed: 0x60 is 96 and 0xA0 is -96.
    for (int i = 0; i < 64; ++i) m[1084 + 1024 + i] = (i < 32) ? 0x60 : 0xA0;
    return m;
}

TEST(Music, TrackerModulesOpenOthersAreRefused) {
    auto module = TinyModule();
    HMUSIC music = BASS_MusicLoad(TRUE, module.data(), 0, DWORD(module.size()),
                                  BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_MUSIC_PRESCAN, 22050);
    ASSERT_NE(music, 0u);
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(music, &info));
    EXPECT_EQ(info.freq, 22050u);
    EXPECT_EQ(info.chans, 2u);
    QWORD length = BASS_ChannelGetLength(music, BASS_POS_BYTE);
    auto all = ReadToEnd(music, 2);
    EXPECT_EQ(all.size() * 4, length);
    // One second is 22050 x 8 bytes. At 125 beats and 6 ticks a row takes 0.12 s, so 64 rows last
    // 7.68 s.
    EXPECT_GT(length, 22050u * 8);  // 64 rows at the default tempo last several seconds
    // A silent decode would have the right length too.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](float s) { return s != 0.0f; }));

    // Seeking is exact: the samples from a position equal those read through.
    ASSERT_TRUE(BASS_ChannelSetPosition(music, 12345 * 8, BASS_POS_BYTE));
    float two[4];
    ASSERT_EQ(BASS_ChannelGetData(music, two, sizeof two), sizeof two);
    EXPECT_EQ(two[0], all[12345 * 2]);
    // A frame is two floats, so the fourth value read is the second channel of frame 12346.
    EXPECT_EQ(two[3], all[12346 * 2 + 1]);

    // Music handles are not streams: the refusal leaves the music open, and the matching call can
    // still free it.
    EXPECT_FALSE(BASS_StreamFree(music));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_TRUE(BASS_MusicFree(music));

    auto wav = vmtest::FloatWavImage(8000, 1, std::vector<float>(100));
    // A valid WAV image is still no tracker module, so the error concerns the form of the data; a
    // missing file fails earlier, on opening.
    EXPECT_EQ(BASS_MusicLoad(TRUE, wav.data(), 0, DWORD(wav.size()), 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(BASS_MusicLoad(FALSE, "/no/such/file.mod", 0, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

}  // namespace
