/*
 * Prints what the decoder reports about one file, then loads the same file into a session and
 * prints what the load produced. Run refuses every option and any number of files but one, then
 * calls PrintSource for the first part and Load for the second. Each opens the file by its path,
 * so the source lines can appear even when the load then fails with status 1.
 */
#include "app/cli/info_command.h"

#include <cinttypes>
#include <cstdio>

#include "app/cli/command_line.h"
#include "app/document/loader.h"
#include "app/document/owned_stream.h"
#include "app/document/session.h"
#include "vorimend/terminal_progress.h"
#include "vorimend_audio.h"

namespace vm::cli {

namespace {

// h:mm:ss.mmm, the milliseconds cut toward zero.
std::string TimeText(int64_t samples, uint32_t rate) {
    // Multiplying before dividing keeps the milliseconds: 3969000 samples at 44100 Hz give 90000
    // ms, printed as 0:01:30.000. A rate of 0 gives a zero time instead of a division by zero.
    const int64_t ms = rate ? samples * 1000 / rate : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d.%03d", ms / 3600000,
                  int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    return text;
}

// Describes the source as the decoder sees it. Prints nothing when the file
// cannot be opened: the load that follows reports why.
void PrintSource(const std::string& path) {
    // The stream only decodes and plays nothing; the prescan makes the length of formats such as
    // MP3 exact.
    const OwnedStream source(BASS_StreamCreateFile(
        FALSE, path.c_str(), 0, 0,
        BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT | BASS_UNICODE));
    if (source.Get() == 0) return;
    BASS_CHANNELINFO info{};
    if (BASS_ChannelGetInfo(source.Get(), &info) && info.chans > 0) {
        const QWORD bytes = BASS_ChannelGetLength(source.Get(), BASS_POS_BYTE);
        const char* codec = VmAudio_ChannelCodecName(source.Get());
        std::printf("File:        %s\n", path.c_str());
        std::printf("Format:      %s\n", codec ? codec : "unknown");
        std::printf("Sample rate: %" PRIu32 " Hz\n", info.freq);
        std::printf("Channels:    %" PRIu32 "\n", info.chans);
        if (bytes == static_cast<QWORD>(-1)) {
            std::printf("Length:      unknown\n");
        } else {
            // The stream was opened with float samples of 4 bytes, and the count is per channel:
            // 352800 bytes in stereo are 44100 samples.
            const auto samples = static_cast<int64_t>(bytes / info.chans / 4);
            std::printf("Length:      %" PRId64 " samples (%s)\n", samples,
                        TimeText(samples, info.freq).c_str());
        }
    }
}

}  // namespace

int InfoCommand::Run(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    CommandLine line("info", args);
    line.Walk([&](const std::string& option) { line.Unknown(option); },
              [&](const std::string& file) { files.push_back(file); });
    if (files.size() != 1) line.Mistake("info takes exactly one FILE");
    // Throws when a mistake was noted, so files.front() below has exactly one file to return.
    line.Finish();
    const std::string& path = files.front();
    PrintSource(path);

    TSession session;
    TerminalProgress progress("Loading");
    const LoadOutcome outcome = Load(path, session, progress);
    if (outcome.message.shown()) {
        std::fprintf(stderr, "%s\n", LoadFailureText(outcome).c_str());
        return 1;
    }
    const TVorimendFile& file = *session.CurrentFile;
    uint64_t memory = 0;
    for (const auto& stream : file.Streams) memory += stream->MemoryStream->Size();
    std::printf("Loaded:      %zu channels x %" PRId64 " samples at %" PRIu32 " Hz, %" PRIu64
                " bytes in memory\n",
                file.Streams.size(), outcome.totalSamples, file.ChannelInfo.freq, memory);
    std::fflush(stdout);
    return 0;
}

}  // namespace vm::cli
