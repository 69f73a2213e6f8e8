// The audio library, bound at run time.
//
// The host process may already have libvorimend_audio loaded and hand us
// channel handles it made; binding that same instance lets us read them. A
// missing library or entry point only leaves the binding empty: the picture
// requests then answer with a result code instead of the library failing to
// load.
#pragma once

#include <cstdint>

#include "vorimend_audio.h"

namespace graphono {

// The entry points this library calls. The core group decides whether the
// audio library counts as available (result 3 when not), the mixer group
// whether its mixer does (result 4 when not).
struct TAudioCore {
    decltype(&::BASS_Init) Init = nullptr;
    decltype(&::BASS_SetDevice) SetDevice = nullptr;
    decltype(&::BASS_Free) Free = nullptr;
    decltype(&::BASS_ErrorGetCode) ErrorGetCode = nullptr;
    decltype(&::BASS_PluginLoad) PluginLoad = nullptr;
    decltype(&::BASS_MusicLoad) MusicLoad = nullptr;
    decltype(&::BASS_MusicFree) MusicFree = nullptr;
    decltype(&::BASS_StreamCreateFile) StreamCreateFile = nullptr;
    decltype(&::BASS_StreamFree) StreamFree = nullptr;
    decltype(&::BASS_ChannelGetInfo) ChannelGetInfo = nullptr;
    decltype(&::BASS_ChannelGetLength) ChannelGetLength = nullptr;
    decltype(&::BASS_ChannelSetPosition) ChannelSetPosition = nullptr;
    decltype(&::BASS_ChannelIsActive) ChannelIsActive = nullptr;
    decltype(&::BASS_ChannelGetData) ChannelGetData = nullptr;
    // Optional: null in a library without it.
    decltype(&::VmAudio_ChannelCodecName) ChannelCodecName = nullptr;
};

struct TAudioMixer {
    decltype(&::BASS_Mixer_StreamCreate) StreamCreate = nullptr;
    decltype(&::BASS_Mixer_StreamAddChannel) StreamAddChannel = nullptr;
};

// The library's file name; the core and the mixer live in the same one.
inline constexpr const char* kAudioLibrary = "libvorimend_audio.so.1";

// Resolves a group from the library `path` without touching the bound state:
// the instance already in the process when there is one, else a fresh load.
// False, with nothing kept loaded, when the library or any entry point is
// missing.
bool ResolveAudioCore(const char* path, TAudioCore& core);
bool ResolveAudioMixer(const char* path, TAudioMixer& mixer);

// Bind the groups for the whole process under the init lock; true when bound
// (now or before). Once bound, a group stays bound.
bool LoadBASS(const char* path = kAudioLibrary);
bool LoadBASSmix(const char* path = kAudioLibrary);

// The bound groups, or null while not bound.
const TAudioCore* AudioCore();
const TAudioMixer* AudioMixer();

// The objects that use the audio library (the picture classes) hold one of
// these: creating it binds the library (and the mixer when asked) and tries
// to initialise the "no sound" device, counting the object whether or not
// that succeeded. An instance destroyed with DoFreeBASS set uncounts itself,
// and the last one counted releases the device if we initialised it; one
// destroyed without it stays counted, keeping the device for good.
class TAudioInstance {
  public:
    explicit TAudioInstance(bool withMixer);
    ~TAudioInstance();
    TAudioInstance(const TAudioInstance&) = delete;
    TAudioInstance& operator=(const TAudioInstance&) = delete;

    bool DoFreeBASS = false;
};

// Objects counted by TAudioInstance, and whether our own device
// initialisation is in force.
int64_t AudioInstanceCount();
bool BASSInitializedByLibrary();

}  // namespace graphono
