// Saving a loaded document: what lands on disk in each format, read back with
// our own decoder, what the command reports, and what survives a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/document/audio_startup.h"
#include "app/document/loader.h"
#include "app/export/save.h"
#include "audio_streams.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using vm::SaveFormat;

constexpr const char* kSaved = "Audio file saved successfully.";
constexpr const char* kFailed = "Error while saving audio file.";

class RecordingProgress final : public vm::ProgressSink {
  public:
    void Progress(int percent) override { calls.push_back(percent); }
    void ServiceMessages() override { ++serviced; }
    void Finished() override { ++finished; }

    std::vector<int> calls;
    int serviced = 0;
    int finished = 0;
};

// Records what the tag step was given and answers as told.
class RecordingTags final : public vm::TagTransfer {
  public:
    explicit RecordingTags(bool willSucceed) : answer(willSucceed) {}
    bool Transfer(const std::string& inputName, const std::string& writtenFile) override {
        input = inputName;
        written = writtenFile;
        writtenExisted = fs::file_size(writtenFile) > 0;
        return answer;
    }
    bool answer;
    std::string input, written;
    bool writtenExisted = false;
};

struct Decoded {
    BASS_CHANNELINFO info{};
    std::string codec;
    std::vector<float> samples;
    size_t frames() const { return info.chans ? samples.size() / info.chans : 0; }
};
Decoded Decode(const std::string& path) {
    Decoded d;
    HSTREAM s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, vmtest::kDecodeFloat);
    EXPECT_NE(s, 0u) << path;
    if (!s) return d;
    BASS_ChannelGetInfo(s, &d.info);
    d.codec = VmAudio_ChannelCodecName(s);
    d.samples = vmtest::ReadToEnd(s, d.info.chans);
    BASS_StreamFree(s);
    return d;
}

// Amplitude of the `hz` component of one channel, over its middle half.
double Amplitude(const Decoded& d, uint32_t channel, double hz) {
    const size_t from = d.frames() / 4, to = d.frames() * 3 / 4;
    double s = 0, c = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2.0 * M_PI * hz * double(i) / d.info.freq;
        s += d.samples[i * d.info.chans + channel] * std::sin(w);
        c += d.samples[i * d.info.chans + channel] * std::cos(w);
    }
    return 2.0 * std::hypot(s, c) / double(to - from);
}

// vmtest::Sines gives channel c a sine of this frequency.
double SineHz(uint32_t channel) {
    return 220.0 * (channel + 1) + 11.0 * channel;
}

class Save : public testing::Test {
  protected:
    static void SetUpTestSuite() { vm::StartAudio(); }

    // Loads a float WAV of Sines into the session.
    void LoadDocument(uint32_t rate, uint32_t channels, size_t frames) {
        source = vmtest::Sines(rate, channels, frames);
        input = dir.file("input.wav");
        vmtest::WriteFile(input, vmtest::FloatWavImage(rate, channels, source));
        vm::NullProgress quiet;
        ASSERT_FALSE(vm::Load(input, session, quiet).message.shown());
        ASSERT_TRUE(session.CurrentFile);
    }

    vm::SaveOutcome SaveAs(const std::string& name, SaveFormat format,
                           vm::TagTransfer* tagStep = nullptr, bool transferTags = true) {
        vm::NoTagTransfer none;
        return vm::Save(session, vm::SaveRequest{input, dir.file(name), format, transferTags},
                        tagStep ? *tagStep : none, progress);
    }

    // Everything in the folder but the input: no temporary file may be left.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename() != "input.wav")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    vmtest::TempDir dir;
    vm::TSession session;
    RecordingProgress progress;
    std::vector<float> source;
    std::string input;
};

TEST_F(Save, EachFormatKeepsTheWholeDocumentAndCountsTo100) {
    // The reference of the percentage follows the mixer's rate: Opus at
    // 48 kHz from 44.1 kHz would otherwise end at 109 %.
    constexpr size_t kFrames = 44100 * 3 + 7;
    LoadDocument(44100, 2, kFrames);
    struct Case {
        SaveFormat format;
        const char* name;
        const char* codec;
        uint32_t rate;
        size_t frames;
    };
    const Case cases[] = {
        {SaveFormat::WAV, "out.wav", "pcm_s32le", 44100, kFrames},
        {SaveFormat::Flac, "out.flac", "flac", 44100, kFrames},
        {SaveFormat::MP3, "out.mp3", "mp3", 44100, kFrames},
        {SaveFormat::Opus, "out.opus", "opus", 48000, 144008},  // Round(kFrames x 48/44.1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = RecordingProgress();
        // The name's own extension gives way to the format's.
        const vm::SaveOutcome outcome = SaveAs("out.txt", c.format);
        EXPECT_EQ(outcome.message.kind, vm::MessageKind::Information);
        EXPECT_EQ(outcome.message.text, kSaved);
        EXPECT_TRUE(outcome.saved);
        EXPECT_EQ(outcome.outputName, dir.file(c.name));
        const Decoded d = Decode(dir.file(c.name));
        EXPECT_EQ(d.codec.rfind(c.codec, 0), 0u) << d.codec;
        EXPECT_EQ(d.info.freq, c.rate);
        EXPECT_EQ(d.info.chans, 2u);
        EXPECT_EQ(d.frames(), c.frames);
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_EQ(progress.calls.back(), 100);
        EXPECT_EQ(progress.serviced, int(progress.calls.size()));
        EXPECT_EQ(progress.finished, 1);
    }
    // 32-bit integers hold the float samples to their last bit.
    const Decoded wav = Decode(dir.file("out.wav"));
    ASSERT_EQ(wav.samples.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_NEAR(wav.samples[i], source[i], 1e-7) << "sample " << i;
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"out.flac", "out.mp3", "out.opus", "out.wav"}));
}

TEST_F(Save, Mp3KeepsTheFirstTwoOfSixChannels) {
    LoadDocument(44100, 6, 44100);
    ASSERT_TRUE(SaveAs("six.mp3", SaveFormat::MP3).saved);
    const Decoded d = Decode(dir.file("six.mp3"));
    ASSERT_EQ(d.info.chans, 2u);
    EXPECT_EQ(d.frames(), 44100u);
    // Left is channel 1 alone and right channel 2 alone: nothing of the
    // others is mixed in.
    for (uint32_t out = 0; out < 2; ++out)
        for (uint32_t in = 0; in < 6; ++in) {
            const double a = Amplitude(d, out, SineHz(in));
            if (in == out)
                EXPECT_NEAR(a, 0.5, 0.02) << out << " from " << in;
            else
                EXPECT_LT(a, 0.005) << out << " from " << in;
        }
}

TEST_F(Save, A96kHzDocumentBecomes48kHzMp3) {
    LoadDocument(96000, 2, 96000);
    ASSERT_TRUE(SaveAs("high.mp3", SaveFormat::MP3).saved);
    const Decoded d = Decode(dir.file("high.mp3"));
    EXPECT_EQ(d.info.freq, 48000u);
    EXPECT_EQ(d.frames(), 48000u);
    EXPECT_NEAR(Amplitude(d, 1, SineHz(1)), 0.5, 0.02);
    EXPECT_EQ(progress.calls.back(), 100);
}

TEST_F(Save, ACutDocumentIsSavedAtItsShortenedLength) {
    constexpr size_t kFrames = 44100 * 2, kCut = 30000;
    LoadDocument(44100, 2, kFrames);
    for (auto& stream : session.CurrentFile->Streams) stream->SampleDataSize -= kCut * 4;
    ASSERT_TRUE(SaveAs("cut.flac", SaveFormat::Flac).saved);
    EXPECT_EQ(Decode(dir.file("cut.flac")).frames(), kFrames - kCut);
    // Measured against the loaded length, the count stops short.
    EXPECT_EQ(progress.calls.back(), 66);
}

TEST_F(Save, AFailedSaveKeepsTheOlderFile) {
    LoadDocument(44100, 2, 44100 * 2);
    // A file-size limit stands in for a full disk: the encoder's writes fail
    // halfway through the file.
    for (const SaveFormat format :
         {SaveFormat::WAV, SaveFormat::Flac, SaveFormat::MP3, SaveFormat::Opus}) {
        const std::string name = "keep" + vm::FormatExtension(format);
        SCOPED_TRACE(name);
        ASSERT_TRUE(SaveAs(name, format).saved);
        const auto whole = fs::file_size(dir.file(name));
        vmtest::WriteFile(dir.file(name), std::vector<uint8_t>(1000, 7));
        const vm::SaveOutcome outcome = [&] {
            const vmtest::FileSizeLimit full(whole / 2);
            return SaveAs(name, format);
        }();

        EXPECT_EQ(outcome.message.kind, vm::MessageKind::Error);
        EXPECT_EQ(outcome.message.text, kFailed);
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.reason, "the file is too large for the file system");
        EXPECT_EQ(vm::MessageWithReason(outcome),
                  std::string(kFailed) + " The file is too large for the file system.");
        EXPECT_EQ(vmtest::ReadFile(dir.file(name)), std::vector<uint8_t>(1000, 7));
        EXPECT_EQ(Outputs(), std::vector<std::string>{name});
        fs::remove(dir.file(name));
    }
    const std::string target = dir.file("keep.wav");
    vmtest::WriteFile(target, std::vector<uint8_t>(1000, 7));

    // A tag step that fails is a failed save as well; it works on the new
    // file under a name of the same extension, beside the target.
    RecordingTags failingTags(false);
    EXPECT_EQ(SaveAs("keep.wav", SaveFormat::WAV, &failingTags).message.text, kFailed);
    EXPECT_EQ(failingTags.input, input);
    EXPECT_EQ(fs::path(failingTags.written).parent_path(), dir.path());
    EXPECT_EQ(fs::path(failingTags.written).extension(), ".wav");
    EXPECT_TRUE(failingTags.writtenExisted);
    EXPECT_EQ(vmtest::ReadFile(target), std::vector<uint8_t>(1000, 7));
    EXPECT_EQ(Outputs(), std::vector<std::string>{"keep.wav"});

    // Not asked for, the tag step is not called; the older file is replaced.
    RecordingTags unused(false);
    EXPECT_EQ(SaveAs("keep.wav", SaveFormat::WAV, &unused, false).message.text, kSaved);
    EXPECT_TRUE(unused.written.empty());
    EXPECT_EQ(Decode(target).frames(), 44100u * 2);
    EXPECT_EQ(Outputs(), std::vector<std::string>{"keep.wav"});
}

// Tells the parent once saving is under way, then waits there for the end.
class StopHalfway final : public vm::ProgressSink {
  public:
    explicit StopHalfway(int ready) : ready_(ready) {}
    void Progress(int) override {}
    void ServiceMessages() override {
        if (write(ready_, "s", 1) != 1) _exit(1);
        for (;;) pause();
    }
    void Finished() override {}

  private:
    int ready_;
};

TEST_F(Save, TerminatedWhileSavingLeavesTheOldFileAndNoTemporary) {
    LoadDocument(44100, 2, 44100 * 10);
    const std::string target = dir.file("long.flac");
    vmtest::WriteFile(target, std::vector<uint8_t>(1000, 7));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        vm::NoTagTransfer none;
        StopHalfway stop(ready[1]);
        vm::Save(session, vm::SaveRequest{input, target, SaveFormat::Flac, false}, none, stop);
        _exit(1);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(Outputs().size(), 2u);  // the old file and the temporary
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(vmtest::ReadFile(target), std::vector<uint8_t>(1000, 7));
    EXPECT_EQ(Outputs(), std::vector<std::string>{"long.flac"});
}

TEST_F(Save, ReportsWhatItCannotDo) {
    // No document: nothing is written.
    vm::SaveOutcome outcome = SaveAs("none.wav", SaveFormat::WAV);
    EXPECT_EQ(outcome.message.kind, vm::MessageKind::Information);
    EXPECT_EQ(outcome.message.text, "No audio file loaded. Please first load an audio file.");
    EXPECT_EQ(progress.finished, 1);
    EXPECT_TRUE(Outputs().empty());

    LoadDocument(8000, 1, 8000);
    struct Case {
        const char* what;
        std::string name;
        std::string reason;
    };
    // Only a regular file is ever replaced.
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.file("null.wav"));
    for (const Case& c :
         {Case{"no such folder", dir.file("missing/out.wav"), "the folder does not exist"},
          Case{"a FIFO", dir.file("pipe.wav"), "it is a pipe or a socket, not a regular file"},
          Case{"a link to the null device", dir.file("null.wav"),
               "it is a device, not a regular file"},
          Case{"no name", "", ""}}) {
        SCOPED_TRACE(c.what);
        vm::NoTagTransfer none;
        outcome = vm::Save(session, vm::SaveRequest{input, c.name, SaveFormat::WAV, true}, none,
                           progress);
        EXPECT_EQ(outcome.message.kind, vm::MessageKind::Error);
        EXPECT_EQ(outcome.message.text, kFailed);
        EXPECT_EQ(outcome.reason, c.reason);
    }
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe.wav")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::remove(dir.file("pipe.wav"));
    fs::remove(dir.file("null.wav"));

    // A channel whose image cannot be opened (here: one of no bytes at all)
    // cannot be routed: the error reaches the caller, and nothing is left
    // behind.
    vm::TVorimendStream& stream = *session.CurrentFile->Streams[0];
    const int64_t size = stream.SampleDataSize;
    stream.SampleDataSize = -44;
    try {
        SaveAs("broken.wav", SaveFormat::WAV);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error BASS_Mixer_ChannelSetMatrix()");
    }
    stream.SampleDataSize = size;
    EXPECT_EQ(progress.finished, 6);
    EXPECT_TRUE(Outputs().empty());
}

}  // namespace
