/*
 * Saves by pulling data through a chain: each channel's memory image feeds a decoding mixer, and
 * reading the mixer drives the encoder attached to it, which writes a temporary file. Save sets up
 * the chain in that order, since the encoder needs the mixer's handle, then closes the encoder,
 * transfers tags, checks the size and commits. Every early return carries the failure message set
 * at the start, with a reason where one is known.
 */
#include "app/export/save.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/document/owned_stream.h"
#include "platform/files/file_replacement.h"
#include "vorimend/numeric.h"
#include "vorimend_audio.h"

namespace vm {

namespace {

namespace fs = std::filesystem;

constexpr const char* NoDocumentText = "No audio file loaded. Please first load an audio file.";
constexpr const char* SavedText = "Audio file saved successfully.";
constexpr const char* SaveFailedText = "Error while saving audio file.";
constexpr const char* MatrixErrorText = "Error BASS_Mixer_ChannelSetMatrix()";
constexpr const char* TagsFailedText = "the tags could not be written";

// BASS_STREAM_DECODE means the mix is fetched by reading rather than played, and BASS_MIXER_END
// makes the mixer stop once its sources have ended, which is what finishes the loop in PullMix.
constexpr DWORD MixerFlags = BASS_SAMPLE_FLOAT | BASS_MIXER_END | BASS_STREAM_DECODE;
constexpr DWORD ChannelFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;
// Autofree hands each source to the mixer, so freeing the mixer releases them all.
constexpr DWORD SourceFlags = BASS_MIXER_CHAN_MATRIX | BASS_STREAM_AUTOFREE;
constexpr DWORD WavFlags =
    BASS_ENCODE_PCM | BASS_ENCODE_FP_32BIT | BASS_ENCODE_AUTOFREE | BASS_UNICODE;
constexpr DWORD EncoderFlags = BASS_ENCODE_AUTOFREE | BASS_UNICODE;
constexpr DWORD TransferBufferSize = 0x100000;
constexpr DWORD MostMp3Rate = 48000;
constexpr DWORD MostMp3Channels = 2;
constexpr DWORD OpusRate = 48000;
constexpr DWORD WavHeaderSize = 44;

struct MixerShape {
    DWORD rate;
    DWORD channels;
};

// Only MP3 lowers the channel count: six channels at 96000 Hz become two at 48000, while Opus
// keeps all six at 48000. A 44100 Hz MP3 stays at 44100, as min never raises the rate.
MixerShape ShapeFor(SaveFormat format, const BASS_CHANNELINFO& info) {
    switch (format) {
        case SaveFormat::MP3:
            return {std::min(info.freq, MostMp3Rate), std::min(info.chans, MostMp3Channels)};
        case SaveFormat::Opus:
            return {OpusRate, info.chans};
        case SaveFormat::Flac:
        case SaveFormat::WAV:
            break;
    }
    return {info.freq, info.chans};
}

HENCODE StartEncoder(SaveFormat format, HSTREAM mixer, const std::string& file) {
    switch (format) {
        case SaveFormat::MP3:
            return BASS_Encode_MP3_StartFile(mixer, "-b 320", EncoderFlags, file.c_str());
        case SaveFormat::Opus:
            return BASS_Encode_OPUS_StartFile(mixer, "", EncoderFlags, file.c_str());
        case SaveFormat::Flac:
            return BASS_Encode_FLAC_StartFile(mixer, "", EncoderFlags, file.c_str());
        case SaveFormat::WAV:
            break;
    }
    // With BASS_ENCODE_PCM the command line argument is taken as the name of the file to write, so
    // no external encoder runs.
    return BASS_Encode_Start(mixer, file.c_str(), WavFlags, nullptr, nullptr);
}

// Joins every channel's memory image in the mixer, channel i to output i. A
// mixer with fewer outputs than the file has channels (MP3 keeps two) reads
// only its share of each matrix, so the channels beyond are left out, not
// mixed in.
void AddChannels(const TVorimendFile& file, HSTREAM mixer) {
    // The larger of the two counts keeps matrix[i] in range for every stream and gives the mixer
    // at least one entry per output.
    const size_t channels = std::max<size_t>(file.ChannelInfo.chans, file.Streams.size());
    for (size_t i = 0; i < file.Streams.size(); ++i) {
        const TVorimendStream& stream = *file.Streams[i];
        // Only the first SampleDataSize bytes: after cuts the channel ends
        // there, whatever the image's header still says.
        const HSTREAM source =
            BASS_StreamCreateFile(TRUE, stream.MemoryStream->Memory(), 0,
                                  QWORD(stream.SampleDataSize) + WavHeaderSize, ChannelFlags);
        // A source that could not be opened or added is not in the mixer, so the matrix call below
        // fails for it and the save ends with that exception instead of silently losing a channel.
        if (source != 0 && !BASS_Mixer_StreamAddChannel(mixer, source, SourceFlags))
            BASS_StreamFree(source);
        std::vector<float> matrix(channels, 0.0f);
        // Each source is mono, so the matrix has one entry per output: channel 1 of a stereo file
        // gets {0, 1}.
        matrix[i] = 1.0f;
        if (!BASS_Mixer_ChannelSetMatrix(source, matrix.data()))
            throw std::runtime_error(MatrixErrorText);
    }
}

// Pulls the mix through the encoder until the mixer ends. The percentage is
// measured against the loaded length converted to the mixer's rate and
// channel count, so that it reaches 100 when a whole, uncut document is out.
void PullMix(const TVorimendFile& file, HSTREAM mixer, const MixerShape& shape,
             ProgressSink& progress) {
    const QWORD loaded = BASS_ChannelGetLength(file.Channel, BASS_POS_BYTE);
    const BASS_CHANNELINFO& info = file.ChannelInfo;
    // Halving the rate halves the expected bytes: 7,680,000 loaded at 96000 Hz give 3,840,000 at
    // 48000 with the same channels. An unknown length or a zero divisor gives 0, which PullMix
    // reports as 100 percent throughout.
    const double reference = loaded == QWORD(-1) || info.freq == 0 || info.chans == 0
                                 ? 0.0
                                 : double(loaded) * double(shape.rate) / double(info.freq) *
                                       double(shape.channels) / double(info.chans);
    std::vector<uint8_t> buffer(TransferBufferSize, 0);
    double total = 0;
    while (BASS_ChannelIsActive(mixer) != BASS_ACTIVE_STOPPED) {
        const DWORD got = BASS_ChannelGetData(mixer, buffer.data(), TransferBufferSize);
        // BASS returns -1 for an error or the end of the data; adding it to the total would count
        // about 4 GB.
        if (got == DWORD(-1)) break;
        total += got;
        progress.Progress(reference > 0 ? int(Round(total / reference * 100.0)) : 100);
        // Message handlers run here while the mixer still reads the channels' memory in place, so
        // the document must not be freed or changed until the loop is done.
        progress.ServiceMessages();
    }
}

}  // namespace

std::string MessageWithReason(const SaveOutcome& outcome) {
    if (outcome.reason.empty()) return outcome.message.text;
    std::string reason = outcome.reason;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
    return outcome.message.text + " " + reason + ".";
}

void CheckSaveTargets(const std::vector<std::string>& outputNames) {
    for (const std::string& name : outputNames)
        if (const files::FileError error = files::CheckTarget(name); error.Failed())
            throw std::runtime_error("cannot save '" + name + "': " + error.Text());
}

SaveOutcome Save(const TSession& session, const SaveRequest& request, TagTransfer& tags,
                 ProgressSink& progress) {
    // Declared first and so destroyed last, after the mixer and the temporary file's holder.
    FinishOnExit finish(progress);
    SaveOutcome out;
    if (!session.CurrentFile) {
        out.message = Message::Info(NoDocumentText);
        return out;
    }
    const TVorimendFile& file = *session.CurrentFile;
    out.message = Message::Fail(SaveFailedText);
    if (request.outputName.empty()) return out;
    out.outputName = ReplaceExtension(request.outputName, FormatExtension(request.format));

    // Must be declared before the mixer: destruction runs in reverse, so the mixer and its encoder
    // let go of the temporary file before its holder cleans up.
    files::FileReplacement temporary(out.outputName);
    const auto failed = [&](files::FileError error) {
        out.reason = error.Text();
        return out;
    };
    if (temporary.Failed()) return failed(temporary.Error());
    const MixerShape shape = ShapeFor(request.format, file.ChannelInfo);
    // Freed however saving ends; its sources and its encoder go with it.
    OwnedStream mixer(BASS_Mixer_StreamCreate(shape.rate, shape.channels, MixerFlags));
    if (mixer.Get() == 0) return out;
    AddChannels(file, mixer.Get());
    const HENCODE encoder = StartEncoder(request.format, mixer.Get(), temporary.TemporaryPath());
    if (encoder == 0) return out;
    PullMix(file, mixer.Get(), shape, progress);
    // The encoder has to be closed before the tags and the size check, which need the finished
    // file. errno is read at once, before another call can overwrite it.
    if (!VmAudio_EncodeClose(encoder)) return failed(files::FileError::FromErrno(errno));
    if (request.transferTags && !tags.Transfer(request.inputName, temporary.TemporaryPath())) {
        out.reason = TagsFailedText;
        return out;
    }

    std::error_code error;
    const auto size = fs::file_size(temporary.TemporaryPath(), error);
    // An empty result counts as a failure even when every call succeeded, so it never replaces an
    // older file.
    if (error || size == 0) return out;
    if (!temporary.Commit()) return failed(temporary.Error());
    out.saved = true;
    out.message = Message::Info(SavedText);
    return out;
}

}  // namespace vm
