/*
 * Turns a source name into a decoding handle, then measures that handle or feeds it into a mixer
 * for a renderer. The name's prefix picks the route: a channel number is parsed and passed on as
 * borrowed, while a memory image or a file is opened through the bound audio library and belongs
 * to the caller. That ownership decides whether the handle is freed after measuring, and whether
 * it goes with the mixer. Nothing is cached between calls, so the library must be bound before a
 * file or memory source can open.
 */
#include "graphono/source/audio_source.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "graphono/source/audio_library.h"
#include "vorimend/utf.h"

namespace graphono {

namespace {

constexpr std::u16string_view kChannelPrefix = u"BASSCHANNEL:";
constexpr std::u16string_view kMemoryPrefix = u"POINTER:";

// Plain decimal digits only: no sign, no blanks, no other base.
std::optional<uint64_t> ParseDecimal(std::u16string_view text, uint64_t limit) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const uint64_t digit = c - u'0';
        // Tests for overflow before multiplying, so value never passes limit. With limit
        // 4294967295 and value 429496729, a digit 5 is accepted, while a 6 lowers the quotient to
        // 429496728 and is refused.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool StartsWith(const std::u16string& name, std::u16string_view prefix) {
    // substr cuts at the name's end, so a name shorter than the prefix compares unequal instead of
    // throwing.
    return std::u16string_view(name).substr(0, prefix.size()) == prefix;
}

}  // namespace

DWORD ChannelFromName(const std::u16string& name) {
    if (!StartsWith(name, kChannelPrefix)) return 0;
    // The 32-bit limit keeps the cast from dropping bits. A malformed number and a literal 0 both
    // give 0.
    return static_cast<DWORD>(
        ParseDecimal(std::u16string_view(name).substr(kChannelPrefix.size()), 0xFFFFFFFFu)
            .value_or(0));
}

TMemoryImage MemoryImageFromName(const std::u16string& name) {
    if (!StartsWith(name, kMemoryPrefix)) return {};
    const std::u16string_view view(name);
    // The first comma splits the name; a second one would fall into the length text and make it 0.
    // In "POINTER:4096,512" the comma is at 12 and the prefix is 8 long, so the address is the 4
    // characters "4096".
    const std::size_t comma = view.find(u',');
    // Without a comma the address is read from an empty text and the length
    // from the whole name, so neither is a number.
    if (comma == std::u16string_view::npos) return {};
    const uint64_t limit = UINT64_MAX;
    return {ParseDecimal(view.substr(kMemoryPrefix.size(), comma - kMemoryPrefix.size()), limit)
                .value_or(0),
            ParseDecimal(view.substr(comma + 1), limit).value_or(0)};
}

bool IsRegularFile(const std::u16string& name) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    return std::filesystem::is_regular_file(vm::FileNameFromUtf16(name), error);
}

TOpenedSource OpenSource(const std::u16string& name) {
    // Needs no library, and stays borrowed even when the number is bad, so callers must test
    // Handle.
    if (StartsWith(name, kChannelPrefix)) return {ChannelFromName(name), true};
    const TAudioCore* core = AudioCore();
    if (core == nullptr) return {};
    if (StartsWith(name, kMemoryPrefix)) {
        const TMemoryImage image = MemoryImageFromName(name);
        // A null block or one of no bytes holds no audio; the library is not
        // handed a null pointer to find that out.
        if (image.address == 0 || image.length == 0) return {};
        return {core->StreamCreateFile(TRUE, reinterpret_cast<const void*>(image.address), 0,
                                       image.length, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT),
                false};
    }
    return {OpenFileSource(name).Handle, false};
}

TOpenedFile OpenFileSource(const std::u16string& name) {
    const TAudioCore* core = AudioCore();
    if (core == nullptr) return {};
    // The audio library takes UTF-8 paths; the name's bytes come back as the
    // host gave them, also those that are not UTF-8.
    const std::string path = vm::FileNameFromUtf16(name);
    // STOPBACK ends a module at a backward jump, which could otherwise loop forever.
    const DWORD music = core->MusicLoad(FALSE, path.c_str(), 0, 0,
                                        BASS_UNICODE | BASS_STREAM_DECODE | BASS_MUSIC_STOPBACK |
                                            BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT,
                                        0);
    if (music != 0) return {music, true};
    return {core->StreamCreateFile(
                FALSE, path.c_str(), 0, 0,
                BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT),
            false};
}

std::optional<TMeasuredSource> MeasureSource(const std::u16string& name) {
    const TOpenedSource opened = OpenSource(name);
    if (opened.Handle == 0) return std::nullopt;
    // The length must be read before the handle is freed. An unknown length still yields a result,
    // with 0 frames.
    const TMeasuredSource measured{opened.Borrowed, SourceFrames(opened.Handle)};
    if (!opened.Borrowed) FreeSource(opened.Handle);
    return measured;
}

bool IsChannelName(const std::u16string& name) {
    return StartsWith(name, kChannelPrefix);
}

std::optional<int64_t> MeasureOwnSource(const std::u16string& name) {
    // Refused before opening.
    if (IsChannelName(name)) return std::nullopt;
    const std::optional<TMeasuredSource> measured = MeasureSource(name);
    if (!measured) return std::nullopt;
    return measured->Frames;
}

void FreeSource(DWORD handle) {
    const TAudioCore* core = AudioCore();
    if (core == nullptr || handle == 0) return;
    // A handle does not tell its kind: freeing it as a stream fails for music, which is then freed
    // as such.
    if (!core->StreamFree(handle)) core->MusicFree(handle);
}

int64_t SourceFrames(DWORD handle) {
    const TAudioCore* core = AudioCore();
    BASS_CHANNELINFO info{};
    if (core == nullptr || !core->ChannelGetInfo(handle, &info) || info.chans == 0) return 0;
    const QWORD bytes = core->ChannelGetLength(handle, BASS_POS_BYTE);
    if (bytes == static_cast<QWORD>(-1)) return 0;
    // A frame is 4 bytes per channel: 352800 bytes of stereo are 44100 frames.
    return static_cast<int64_t>(bytes / (static_cast<QWORD>(info.chans) * 4));
}

HSTREAM OpenDecodingMixer(DWORD handle, bool borrowed, int64_t startSample, DWORD outChannels,
                          bool* positioned) {
    const TAudioCore* core = AudioCore();
    const TAudioMixer* mixer = AudioMixer();
    BASS_CHANNELINFO info{};
    HSTREAM stream = 0;
    if (positioned != nullptr) *positioned = false;
    if (core != nullptr && mixer != nullptr && core->ChannelGetInfo(handle, &info)) {
        const bool moved = core->ChannelSetPosition(
            handle, static_cast<QWORD>(startSample) * info.chans * 4, BASS_POS_BYTE);
        if (positioned != nullptr) *positioned = moved;
        // MIXER_END lets the mixer end with its source; without it, reading would go on as
        // silence.
        stream = mixer->StreamCreate(info.freq, outChannels,
                                     BASS_STREAM_DECODE | BASS_MIXER_END | BASS_SAMPLE_FLOAT);
    }
    // AUTOFREE hands an owned source over to the mixer; a borrowed one must outlive it.
    const DWORD addFlags =
        BASS_MIXER_CHAN_DOWNMIX | BASS_MIXER_CHAN_NORAMPIN | (borrowed ? 0 : BASS_STREAM_AUTOFREE);
    if (stream != 0 && mixer->StreamAddChannel(stream, handle, addFlags)) return stream;
    // The source was not attached, so freeing the mixer does not free it, and an owned one is
    // released separately.
    if (stream != 0) core->StreamFree(stream);
    if (!borrowed) FreeSource(handle);
    return 0;
}

}  // namespace graphono
