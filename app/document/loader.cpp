#include "app/document/loader.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "app/document/owned_stream.h"
#include "app/document/wave_header.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

constexpr const char* NoFileText = "Error: specified file does not exist.";
constexpr const char* DecodingFailureText = "Error while loading specified file.";
constexpr const char* SizeFailureText =
    "Error while loading specified file.\r\n"
    "Max. 4 GB per channel is suported (32 bit float sample values).";
constexpr const char* OverrunFailureText =
    "Error: memory overrun. Might be a corrupted/incorrect file. Please try to convert the "
    "source audio file to WAV for loading.";

constexpr DWORD ReadBufferSize = 10485760;
// The header's 32-bit size fields cannot describe a larger block.
constexpr int64_t LargestBlock = 4294967295;

// Each channel owns an equal share of the scale: a stereo file counts 0..50
// for its first channel and 50..100 for its second.
int LoadPercent(int64_t channel, int64_t channels, int64_t written, int64_t channelSize) {
    const int64_t share = Round(CheckedDivide(double(written), double(channelSize)) * 100.0);
    return static_cast<int>(Div<int64_t>(100, channels) * channel + Div(share, channels));
}

// Moves the splitter's output straight into the channel's samples. False when
// the splitter delivers more than the channel's computed size.
bool CopySamples(HSTREAM splitter, TVorimendStream& stream, int64_t channels,
                 ProgressSink& progress) {
    std::vector<uint8_t> buffer(ReadBufferSize);
    auto* samples = reinterpret_cast<uint8_t*>(stream.SampleData);
    const auto blockSize = static_cast<int64_t>(stream.MemoryStream->Size());
    int64_t written = 0;
    // A splitter that could not be created (handle 0) delivers nothing; its
    // channel stays silent below.
    while (splitter != 0 && BASS_ChannelIsActive(splitter) != BASS_ACTIVE_STOPPED) {
        const DWORD got = BASS_ChannelGetData(splitter, buffer.data(), ReadBufferSize);
        // The error value is no byte count: it ends this channel's reading. An
        // empty read ends it too, so a decoder that stalls cannot hang loading.
        if (got == static_cast<DWORD>(-1) || got == 0) break;
        if (written + got + WaveHeaderSize > blockSize) return false;
        std::memcpy(samples + written, buffer.data(), got);
        written += got;
        progress.Progress(
            LoadPercent(stream.ChannelNumber, channels, written, stream.SampleDataSize));
    }
    // A channel that delivered less than its share is padded with silence, so
    // all channels keep one length and no sample is left uninitialised. Only
    // this tail is written: the block was not cleared in advance.
    std::memset(samples + written, 0, static_cast<size_t>(stream.SampleDataSize - written));
    return true;
}

// Fills the new document; returns the failure text, or nullptr on success.
const char* ReadDocument(const std::string& path, TVorimendFile& file, LoadOutcome& out,
                         ProgressSink& progress) {
    file.Channel = BASS_StreamCreateFile(
        FALSE, path.c_str(), 0, 0,
        BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (file.Channel == 0) return DecodingFailureText;
    // A source without channels has nothing to split, and its sizes would
    // divide by zero: it counts as undecodable.
    if (!BASS_ChannelGetInfo(file.Channel, &file.ChannelInfo) || file.ChannelInfo.chans == 0 ||
        file.ChannelInfo.freq < LowestSampleRate)
        return DecodingFailureText;

    const int64_t channels = file.ChannelInfo.chans;
    int64_t sourceLength = 0;
    for (int64_t i = 0; i < channels; ++i) {
        BASS_ChannelSetPosition(file.Channel, 0, BASS_POS_BYTE);
        const int chanmap[2] = {static_cast<int>(i), -1};
        OwnedStream splitter(BASS_Split_StreamCreate(file.Channel, BASS_STREAM_DECODE, chanmap));

        // An unknown length ((QWORD)-1) cannot size a block: the source is
        // treated as undecodable rather than guessed at.
        const QWORD length = BASS_ChannelGetLength(file.Channel, BASS_POS_BYTE);
        if (length > static_cast<QWORD>(std::numeric_limits<int64_t>::max()))
            return DecodingFailureText;
        sourceLength = static_cast<int64_t>(length);
        const int64_t perChannel = sourceLength / channels;
        if (perChannel + WaveHeaderSize > LargestBlock) return SizeFailureText;

        TVorimendStream& stream = file.AddStream();
        stream.ChannelNumber = static_cast<int32_t>(i);
        stream.ChannelsTotal = static_cast<int32_t>(channels);
        stream.SampleDataSize = perChannel;

        TMemoryStream& block = *stream.MemoryStream;
        block.SetSize(static_cast<size_t>(perChannel + WaveHeaderSize));
        stream.SampleData = reinterpret_cast<float*>(block.Memory() + WaveHeaderSize);
        WriteWaveHeader(block, file.ChannelInfo, static_cast<uint32_t>(perChannel));
        block.SetPosition(0);

        if (!CopySamples(splitter.Get(), stream, channels, progress)) return OverrunFailureText;
        // The splitter has served its channel; freeing it now keeps only one
        // alive at a time.
        splitter.Free();
        out.channelEntries.push_back(std::to_string(i + 1));

        stream.Channel = BASS_StreamCreateFile(TRUE, block.Memory(), 0, block.Size(),
                                               BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    }
    out.totalSamples = sourceLength / channels / 4;
    return nullptr;
}

// False, with the box and what the path names, when the path names no
// regular file (a link counts as what it points to). Only the path's status
// is read: nothing is opened, so a FIFO cannot hang the load.
bool NamesAFile(const std::string& path, LoadOutcome& out) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) return true;
    out.message = Message::Fail(NoFileText);
    if (fs::is_directory(status))
        out.pathProblem = "is a folder";
    else if (fs::exists(status))
        out.pathProblem = "is not a regular file";
    return false;
}

}  // namespace

std::string LoadFailureText(const LoadOutcome& outcome) {
    if (outcome.pathProblem.empty()) return outcome.message.text;
    return "Error: specified path " + outcome.pathProblem + ".";
}

LoadOutcome Load(const std::string& path, TSession& session, ProgressSink& progress) {
    LoadOutcome out;
    if (!NamesAFile(path, out)) return out;
    FinishOnExit finish(progress);
    out.started = true;
    session.DistortionsFixedCount = 0;
    out.statusText = DistortionsFixedText(0);
    session.SelectedChannel = -1;
    session.CurrentFile.reset();
    session.DistortionIndex = -1;

    session.CurrentFile = std::make_unique<TVorimendFile>();
    try {
        if (const char* failure = ReadDocument(path, *session.CurrentFile, out, progress)) {
            session.CurrentFile.reset();
            out.clearPicture = true;
            out.message = Message::Fail(failure);
            return out;
        }
    } catch (...) {
        session.CurrentFile.reset();
        throw;
    }
    out.selectedEntry = 0;
    session.SelectedChannel = 0;
    out.resetView = true;
    return out;
}

}  // namespace vm
