// Loading real files into the document: what the session, the outcome and
// the memory blocks hold afterwards, on success and on each failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "app/document/audio_startup.h"
#include "app/document/loader.h"
#include "audio_streams.h"
#include "fixtures.h"
#include "test_decoder.h"

namespace {

namespace fs = std::filesystem;

// Runs vm::Load on files written to a temporary folder and checks the session, the outcome, the
// sample blocks and the progress calls afterwards. The fixture keeps one session across runs, so a
// test can first load and edit a document and then see what the next load does to it. A success
// replaces that document, a failure after the start leaves none, and a path without a regular file
// leaves it untouched. Files for the test decoder state one length and deliver another, which
// reaches the cases an ordinary WAV cannot.
const char* const kDecodingFailure = "Error while loading specified file.";

// Keeps the percentages in order of arrival, so tests can check the whole sequence as well as its
// end.
class RecordingProgress final : public vm::ProgressSink {
  public:
    void Progress(int percent) override { calls.push_back(percent); }
    void Finished() override { ++finished; }

    std::vector<int> calls;
    int finished = 0;
};

// Picks one channel out of interleaved samples by starting at its index and stepping a whole
// frame: for stereo, index 1 takes samples 1, 3, 5 and so on.
std::vector<float> Channel(const std::vector<float>& interleaved, uint32_t channels,
                           uint32_t index) {
    std::vector<float> out;
    for (size_t i = index; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
    return out;
}

// SampleDataSize counts bytes, so dividing by the 4 bytes of a float gives the end of the samples.
std::vector<float> Samples(const vm::TVorimendStream& stream) {
    return std::vector<float>(stream.SampleData, stream.SampleData + stream.SampleDataSize / 4);
}

// BASS refuses the query for a freed handle, which makes it a test of existence.
bool Alive(HSTREAM handle) {
    BASS_CHANNELINFO info{};
    return BASS_ChannelGetInfo(handle, &info) != FALSE;
}

class Load : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        vm::StartAudio();
        ASSERT_NE(BASS_PluginLoad(vmtest::kTestDecoderModule, 0), 0u);
    }

    // Leaves the written samples in `source` for comparison after the load; the next call
    // overwrites them. `frames` counts samples per channel, so a stereo file of 4000 frames holds
    // 8000.
    std::string FloatWav(const std::string& name, uint32_t rate, uint32_t channels, size_t frames) {
        source = vmtest::Sines(rate, channels, frames);
        const std::string path = dir.file(name);
        vmtest::WriteFile(path, vmtest::FloatWavImage(rate, channels, source));
        return path;
    }

    // `stated` is the length in frames that the file claims, `delivered` the number the decoder
    // really hands out. The file name is fixed, so each call replaces the previous file.
    std::string TestDecoderFile(uint32_t channels, uint64_t stated, uint64_t delivered) {
        const std::string path = dir.file("lying.vmtest");
        vmtest::WriteFile(path, vmtest::TestDecoderFile(22050, channels, stated, delivered));
        return path;
    }

    // Starts with an empty progress record but keeps the session, so calls from an earlier load
    // are not counted while its document is still there to be replaced.
    vm::LoadOutcome Run(const std::string& path) {
        progress = RecordingProgress();
        return vm::Load(path, session, progress);
    }

    // A loaded stereo document with a detection selected and repairs counted.
    void LoadEditedDocument() {
        ASSERT_FALSE(Run(FloatWav("loaded.wav", 8000, 2, 4000)).message.shown());
        // These values all differ from those of a fresh load (channel 0, index -1, no repairs), so
        // the tests can tell a reset from a session left alone.
        session.CurrentFile->Streams[1]->Distortions->Add({10, 0.1f, 20, 0.2f});
        session.SelectedChannel = 1;
        session.DistortionIndex = 0;
        session.DistortionsFixedCount = 3;
    }

    // What each failure after the start has in common: the old document is gone, the selections
    // are back at -1, the repair count is 0, and the window is told to clear its picture instead
    // of resetting the view. Progress still finishes exactly once, although the load failed.
    void ExpectNoDocumentAfter(const vm::LoadOutcome& outcome, const std::string& text) {
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.message.kind, vm::MessageKind::Error);
        EXPECT_EQ(outcome.message.text, text);
        EXPECT_EQ(session.CurrentFile, nullptr);
        EXPECT_EQ(session.DistortionIndex, -1);
        EXPECT_EQ(session.DistortionsFixedCount, 0);
        EXPECT_EQ(session.SelectedChannel, -1);
        EXPECT_EQ(outcome.statusText, "Distortions fixed: 0");
        EXPECT_EQ(outcome.selectedEntry, -1);
        EXPECT_TRUE(outcome.clearPicture);
        EXPECT_FALSE(outcome.resetView);
        EXPECT_EQ(progress.finished, 1);
    }

    // Members are destroyed in reverse order, so the session lets go of its streams before the
    // folder object goes.
    vmtest::TempDir dir;
    vm::TSession session;
    RecordingProgress progress;
    std::vector<float> source;  // interleaved samples of the last WAV written
};

TEST_F(Load, StereoFileGivesOneStreamPerChannelWithTheSourceSamples) {
    const uint32_t rate = 44100;
    const size_t frames = 30000;
    const std::string path = FloatWav("stereo.wav", rate, 2, frames);
    const fs::path link = dir.path() / "link.wav";
    // Loading through the link shows that a symbolic link to a regular file is followed.
    fs::create_symlink(path, link);

    const vm::LoadOutcome outcome = Run(link.string());

    EXPECT_FALSE(outcome.message.shown());
    EXPECT_EQ(outcome.channelEntries, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(outcome.selectedEntry, 0);
    EXPECT_EQ(outcome.statusText, "Distortions fixed: 0");
    EXPECT_TRUE(outcome.resetView);
    // The total counts samples per channel: 30000 here, not the 60000 of both channels together.
    EXPECT_EQ(outcome.totalSamples, int64_t(frames));
    EXPECT_FALSE(outcome.clearPicture);
    EXPECT_EQ(session.SelectedChannel, 0);
    EXPECT_EQ(session.DistortionIndex, -1);

    ASSERT_NE(session.CurrentFile, nullptr);
    const vm::TVorimendFile& file = *session.CurrentFile;
    EXPECT_EQ(file.ChannelInfo.freq, rate);
    EXPECT_EQ(file.ChannelInfo.chans, 2u);
    ASSERT_EQ(file.Streams.size(), 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const vm::TVorimendStream& stream = *file.Streams[c];
        EXPECT_EQ(stream.ChannelNumber, int32_t(c));
        EXPECT_EQ(stream.ChannelsTotal, 2);
        EXPECT_EQ(stream.SampleDataSize, int64_t(frames * 4));
        EXPECT_EQ(stream.Distortions->Count(), 0);
        EXPECT_EQ(Samples(stream), Channel(source, 2, c));
    }
}

// Each block is a mono float WAV file in its own right, read in place.
TEST_F(Load, EachBlockReadsBackAsAMonoFloatWavOfItsChannel) {
    const uint32_t rate = 48000;
    ASSERT_FALSE(Run(FloatWav("three.wav", rate, 3, 5000)).message.shown());

    for (const auto& stream : session.CurrentFile->Streams) {
        SCOPED_TRACE(stream->ChannelNumber);
        const std::vector<float> expected = Channel(source, 3, uint32_t(stream->ChannelNumber));
        const vm::TMemoryStream& block = *stream->MemoryStream;
        ASSERT_EQ(block.Size(), uint64_t(stream->SampleDataSize) + 44);
        // The samples lie inside the block right after its header; 5000 frames make a block of
        // 20000 + 44 bytes.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(stream->SampleData), block.Memory() + 44);
        const auto image = vmtest::FloatWavImage(rate, 1, expected);
        EXPECT_EQ(0, std::memcmp(block.Memory(), image.data(), 44));

        // Opened over the block itself, so BASS has to accept the header and find the samples
        // behind it without a copy.
        const HSTREAM reader = BASS_StreamCreateFile(TRUE, block.Memory(), 0, block.Size(),
                                                     BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        ASSERT_NE(reader, 0u);
        BASS_CHANNELINFO info{};
        ASSERT_TRUE(BASS_ChannelGetInfo(reader, &info));
        EXPECT_EQ(info.chans, 1u);
        EXPECT_EQ(info.freq, rate);
        EXPECT_EQ(vmtest::ReadToEnd(reader, 1), expected);
        BASS_StreamFree(reader);

        // The stream's own decoder reads the block in place: repairs show through it.
        stream->SampleData[7] = 0.25f;
        const std::vector<float> seen = vmtest::ReadToEnd(stream->Channel, 1);
        // Checked first, as a short read would make index 7 invalid.
        ASSERT_EQ(seen.size(), expected.size());
        EXPECT_EQ(seen[7], 0.25f);
    }
}

TEST_F(Load, EncodedFileHoldsWhatTheDecoderDelivers) {
    const std::string wav = FloatWav("tone.wav", 44100, 2, 20000);
    const std::string flac = dir.file("tone.flac");
    ASSERT_TRUE(vmtest::FfmpegEncode(wav, flac, "-c:a flac"));
    // FLAC stores integer samples, so the float source may differ slightly after encoding. The
    // reference is therefore what FFmpeg decodes from the same FLAC file.
    const vmtest::Decoded reference = vmtest::FfmpegDecode(flac);
    ASSERT_EQ(reference.channels, 2u);

    ASSERT_FALSE(Run(flac).message.shown());
    ASSERT_EQ(session.CurrentFile->Streams.size(), 2u);
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(Samples(*session.CurrentFile->Streams[c]), Channel(reference.samples, 2, c));
}

// Each channel owns 100 div channels of the scale; the last channel ends on
// its whole share, so only counts dividing 100 reach 100.
TEST_F(Load, ProgressRisesPerChannelAndEndsOnTheChannelsShare) {
    // The last value is the truncated share times the channel count: 3 channels give 33 * 3 = 99,
    // 6 give 16 * 6 = 96 and 7 give 14 * 7 = 98.
    const struct {
        uint32_t channels;
        int last;
    } cases[] = {{1, 100}, {2, 100}, {3, 99}, {6, 96}, {7, 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ASSERT_FALSE(Run(FloatWav("multi.wav", 16000, c.channels, 3000)).message.shown());
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_TRUE(std::is_sorted(progress.calls.begin(), progress.calls.end()));
        EXPECT_EQ(progress.calls.back(), c.last);
        // Every channel but the last ends on a whole share.
        const int share = 100 / int(c.channels);
        // For 3 channels this looks for 33 and 66; the final 99 is checked above.
        for (uint32_t i = 1; i < c.channels; ++i)
            EXPECT_NE(std::find(progress.calls.begin(), progress.calls.end(), share * int(i)),
                      progress.calls.end());
        EXPECT_EQ(progress.finished, 1);
    }
}

// Channels longer than the read buffer take several blocks each: 2,992,500
// frames of 4 bytes are one full buffer (87.6% of the channel, rounded to 88)
// and the rest.
TEST_F(Load, ProgressWithinAChannelRoundsItsShareBeforeDividing) {
    ASSERT_FALSE(Run(TestDecoderFile(2, 2992500, 2992500)).message.shown());
    // The first block gives 88 div 2 = 44 and the finished channel 50; the second channel adds its
    // share of 50 to the same steps, giving 94 and 100.
    EXPECT_EQ(progress.calls, (std::vector<int>{44, 50, 94, 100}));
}

TEST_F(Load, AnotherLoadFreesThePreviousDocument) {
    LoadEditedDocument();
    // The handles are noted before the next load, because the streams that hold them are destroyed
    // by it.
    std::vector<HSTREAM> old{session.CurrentFile->Channel};
    for (const auto& stream : session.CurrentFile->Streams) old.push_back(stream->Channel);

    const vm::LoadOutcome outcome = Run(FloatWav("mono.wav", 8000, 1, 100));
    EXPECT_FALSE(outcome.message.shown());
    for (HSTREAM handle : old) EXPECT_FALSE(Alive(handle));
    EXPECT_EQ(session.CurrentFile->Streams.size(), 1u);
    EXPECT_EQ(session.DistortionsFixedCount, 0);
    EXPECT_EQ(session.DistortionIndex, -1);
    EXPECT_EQ(session.SelectedChannel, 0);
}

// Nothing that is not a file is opened: a FIFO would wait for a writer, a
// device could stream without end. The window says that no file exists; a
// command line can say what the path names instead.
TEST_F(Load, PathWithoutAFileChangesNothing) {
    LoadEditedDocument();
    // Comparing the address shows that the very same document object survives, not an equal one
    // loaded again.
    const vm::TVorimendFile* loaded = session.CurrentFile.get();
    const fs::path dangling = dir.path() / "dangling.wav";
    fs::create_symlink(dir.path() / "gone.wav", dangling);
    const std::string folder = dir.file("folder.wav");
    fs::create_directory(folder);
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = dir.path() / "link-to-fifo.wav";
    fs::create_symlink(fifo, linkToFifo);

    const struct {
        std::string path;
        std::string problem;  // what a command line says the path is
    } cases[] = {
        {dir.file("nothing-here.wav"), ""},
        {dangling.string(), ""},
        {folder, "is a folder"},
        {fifo, "is not a regular file"},
        {linkToFifo.string(), "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
    };
    // The first two paths lead to nothing, so there is no problem to name and the command line
    // repeats the window's text. For the others the problem completes the sentence, as in "Error:
    // specified path is a folder."
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const vm::LoadOutcome outcome = Run(c.path);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.message.kind, vm::MessageKind::Error);
        EXPECT_EQ(outcome.message.text, "Error: specified file does not exist.");
        EXPECT_EQ(outcome.pathProblem, c.problem);
        EXPECT_EQ(vm::LoadFailureText(outcome), c.problem.empty()
                                                    ? "Error: specified file does not exist."
                                                    : "Error: specified path " + c.problem + ".");
        EXPECT_EQ(session.CurrentFile.get(), loaded);
        EXPECT_EQ(loaded->Streams[1]->Distortions->Count(), 1);
        EXPECT_EQ(session.SelectedChannel, 1);
        EXPECT_EQ(session.DistortionIndex, 0);
        EXPECT_EQ(session.DistortionsFixedCount, 3);
        // An empty status text and both view flags off leave the window nothing to update.
        EXPECT_TRUE(outcome.statusText.empty());
        EXPECT_FALSE(outcome.resetView);
        EXPECT_FALSE(outcome.clearPicture);
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_EQ(progress.finished, 0);
    }
}

TEST_F(Load, UndecodableFileLeavesNoDocument) {
    const std::string garbage = dir.file("garbage.mp3");
    std::vector<uint8_t> bytes(5000);
    // A repeatable pattern of values from 0 to 250. Byte 255, with which an MPEG audio frame
    // begins, never occurs, so no decoder can find a frame by chance.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7919 % 251);
    vmtest::WriteFile(garbage, bytes);
    const std::string empty = dir.file("empty.wav");
    vmtest::WriteFile(empty, {});

    for (const std::string& path : {garbage, empty}) {
        SCOPED_TRACE(path);
        // Loaded anew in each round, since the failure before it left no document to lose.
        LoadEditedDocument();
        const vm::LoadOutcome outcome = Run(path);
        ExpectNoDocumentAfter(outcome, kDecodingFailure);
        EXPECT_TRUE(outcome.channelEntries.empty());
    }
}

// A header claiming a rate no recording has is damaged or crafted: read as
// it claims, 176 KB of samples at 1 Hz would be saved as 12 hours of audio.
TEST_F(Load, SampleRateBelow1000HzCountsAsUndecodable) {
    // 999 and 1000 pin the limit from both sides: 1000 Hz itself still loads, with its rate
    // unchanged.
    const struct {
        uint32_t rate;
        bool loads;
    } cases[] = {{1, false}, {8, false}, {999, false}, {1000, true}, {8000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        LoadEditedDocument();
        const vm::LoadOutcome outcome = Run(FloatWav("slow.wav", c.rate, 2, 2000));
        if (c.loads) {
            EXPECT_FALSE(outcome.message.shown());
            ASSERT_NE(session.CurrentFile, nullptr);
            EXPECT_EQ(session.CurrentFile->ChannelInfo.freq, c.rate);
        } else {
            ExpectNoDocumentAfter(outcome, kDecodingFailure);
            EXPECT_TRUE(outcome.channelEntries.empty());
        }
    }
}

TEST_F(Load, SourceThatDeliversMoreThanItStatesFailsWithOverrun) {
    LoadEditedDocument();
    // The blocks are sized by the stated 1000 frames, 4000 bytes per channel, and the decoder goes
    // on far beyond that. The load must end in an error, not cut the channel short.
    const vm::LoadOutcome outcome = Run(TestDecoderFile(2, 1000, 50000));
    ExpectNoDocumentAfter(outcome,
                          "Error: memory overrun. Might be a corrupted/incorrect file. Please try "
                          "to convert the source audio file to WAV for loading.");
    EXPECT_TRUE(outcome.channelEntries.empty());
}

TEST_F(Load, ChannelThatDeliversLessThanItStatesEndsInSilence) {
    const uint64_t stated = 9000, delivered = 6000;
    const vm::LoadOutcome outcome = Run(TestDecoderFile(2, stated, delivered));
    ASSERT_FALSE(outcome.message.shown());
    // The length follows what the file states, even though a third of it never arrives.
    EXPECT_EQ(outcome.totalSamples, int64_t(stated));
    for (uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const std::vector<float> samples = Samples(*session.CurrentFile->Streams[c]);
        ASSERT_EQ(samples.size(), stated);
        for (uint64_t f = 0; f < stated; ++f) {
            // Frames 0 to 5999 carry the decoder's samples; frames 6000 to 8999 must read as exact
            // zeros, not as leftover memory.
            const float expected = f < delivered ? vmtest::TestDecoderSample(f, c) : 0.0f;
            ASSERT_EQ(samples[f], expected) << "frame " << f;
        }
    }
}

// 4 GiB of samples and the 44-byte header no longer fit the header's 32-bit
// size fields; the load stops before reserving any memory for them.
TEST_F(Load, ChannelTooLargeForTheHeaderFailsWithSizeFailure) {
    // The smallest count that fails: (4294967295 - 44) / 4 truncates to 1073741812, and one more
    // frame makes 4294967252 bytes, which with the header is 4294967296, one past the largest
    // 32-bit value.
    const uint64_t framesPastLimit = (4294967295ull - 44) / 4 + 1;
    for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        LoadEditedDocument();
        // Only 10 frames are delivered, so the stated length alone must trigger the failure. The
        // limit holds per channel, so mono and stereo fail at the same frame count.
        const vm::LoadOutcome outcome = Run(TestDecoderFile(channels, framesPastLimit, 10));
        ExpectNoDocumentAfter(outcome,
                              "Error while loading specified file.\r\nMax. 4 GB per channel is "
                              "suported (32 bit float sample values).");
        EXPECT_TRUE(outcome.channelEntries.empty());
        EXPECT_TRUE(progress.calls.empty());
    }
}

TEST_F(Load, SourceOfUnknownLengthCountsAsUndecodable) {
    LoadEditedDocument();
    // The decoder would deliver 1000 frames, but without a stated length the load fails with the
    // general decoding text, not with the size or overrun message.
    const vm::LoadOutcome outcome = Run(TestDecoderFile(2, vmtest::kUnknownFrames, 1000));
    ExpectNoDocumentAfter(outcome, kDecodingFailure);
}

TEST(CommandGuard, RefusesASecondCommandWhileOneRuns) {
    vm::TSession session;
    {
        vm::TCommandGuard first(session);
        EXPECT_TRUE(first.Acquired());
        EXPECT_TRUE(session.CommandRunning());
        // The second guard is refused at once instead of waiting, and the caller has to ask
        // Acquired() before going on.
        vm::TCommandGuard nested(session);
        EXPECT_FALSE(nested.Acquired());
    }
    // Leaving the block destroys both guards, which ends the running state and lets the next
    // command in.
    EXPECT_FALSE(session.CommandRunning());
    vm::TCommandGuard next(session);
    EXPECT_TRUE(next.Acquired());
}

}  // namespace
