#include "graphono/cli/audio_probe.h"

#include <dlfcn.h>

#include <string>

#include "graphono.h"
#include "vorimend_audio.h"

namespace graphono::cli {
namespace {

struct TAudioCalls {
    decltype(&BASS_MusicLoad) MusicLoad;
    decltype(&BASS_MusicFree) MusicFree;
    decltype(&BASS_StreamCreateFile) StreamCreateFile;
    decltype(&BASS_StreamFree) StreamFree;
    decltype(&BASS_ChannelGetInfo) ChannelGetInfo;
    decltype(&BASS_ChannelGetLength) ChannelGetLength;
};

template <typename F>
bool Resolve(void* library, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(library, name));
    return call != nullptr;
}

constexpr const char* AudioLibraryName = "libvorimend_audio.so.1";

// The audio library beside the picture library, which is where the picture
// library finds it too. Asked by path, because a sanitizer that intercepts
// dlopen makes the search ignore this program's own run path.
void* OpenAudioLibrary() {
    Dl_info picture{};
    if (dladdr(reinterpret_cast<void*>(&Graphono_GetVersion), &picture) != 0 &&
        picture.dli_fname != nullptr) {
        const std::string path = picture.dli_fname;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            if (void* library =
                    dlopen((path.substr(0, slash + 1) + AudioLibraryName).c_str(), RTLD_NOW))
                return library;
    }
    return dlopen(AudioLibraryName, RTLD_NOW);
}

// Bound at run time, as the picture library binds it: a missing audio
// library is the picture library's result code to report, not a program
// that does not start; it is the instance the picture library then uses.
const TAudioCalls* AudioCalls() {
    static const std::optional<TAudioCalls> calls = []() -> std::optional<TAudioCalls> {
        void* library = OpenAudioLibrary();
        TAudioCalls c{};
        if (library == nullptr || !Resolve(library, "BASS_MusicLoad", c.MusicLoad) ||
            !Resolve(library, "BASS_MusicFree", c.MusicFree) ||
            !Resolve(library, "BASS_StreamCreateFile", c.StreamCreateFile) ||
            !Resolve(library, "BASS_StreamFree", c.StreamFree) ||
            !Resolve(library, "BASS_ChannelGetInfo", c.ChannelGetInfo) ||
            !Resolve(library, "BASS_ChannelGetLength", c.ChannelGetLength))
            return std::nullopt;
        return c;
    }();
    return calls ? &*calls : nullptr;
}

}  // namespace

TAudioProbe ProbeAudio(const std::string& path) {
    const TAudioCalls* audio = AudioCalls();
    if (audio == nullptr) return {};
    // Tracker music first, then a stream, with the flags the picture library
    // opens a file with, so that the length is the one it draws from.
    constexpr DWORD flags =
        BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
    bool music = true;
    DWORD handle = audio->MusicLoad(FALSE, path.c_str(), 0, 0, flags | BASS_MUSIC_STOPBACK, 0);
    if (handle == 0) {
        music = false;
        handle = audio->StreamCreateFile(FALSE, path.c_str(), 0, 0, flags);
    }
    TAudioProbe probe;
    probe.Kind = TAudioProbe::TKind::NotAudio;
    if (handle == 0) return probe;
    BASS_CHANNELINFO info{};
    const QWORD bytes = audio->ChannelGetLength(handle, BASS_POS_BYTE);
    probe.Kind = TAudioProbe::TKind::Audio;
    if (audio->ChannelGetInfo(handle, &info) && info.chans != 0) {
        probe.Rate = info.freq;
        if (bytes != static_cast<QWORD>(-1))
            probe.Frames = static_cast<int64_t>(bytes / (QWORD{info.chans} * sizeof(float)));
    }
    if (music)
        audio->MusicFree(handle);
    else
        audio->StreamFree(handle);
    return probe;
}

}  // namespace graphono::cli
