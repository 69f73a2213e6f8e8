#include "graphono/source/audio_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace graphono {

namespace {

// Serialises binding and the device's initialisation and release.
std::mutex gInitLock;

// Written once under the lock before the flag is raised; read without it.
TAudioCore gCore;
TAudioMixer gMixer;
std::atomic<bool> gCoreBound{false};
std::atomic<bool> gMixerBound{false};

std::atomic<int64_t> gInstances{0};
bool gInitializedByLibrary = false;

// The folder this library was loaded from, with a trailing "/"; empty when
// it cannot be told.
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The instance the process already has comes first, so that channel handles
// made by the host are ours too. Only without one is the library loaded:
// from beside this library first (our programs and an install keep them
// together, and the answer must not depend on how the host's own search
// path was set up), then by name through the usual search.
void* OpenLibrary(const char* path) {
    if (void* loaded = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) return loaded;
    if (std::strchr(path, '/') == nullptr) {
        const std::string folder = OwnFolder();
        if (!folder.empty()) {
            if (void* beside = dlopen((folder + path).c_str(), RTLD_NOW)) return beside;
        }
    }
    return dlopen(path, RTLD_NOW);
}

template <typename F>
bool Bind(void* library, const char* name, F& slot) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) return false;
    slot = reinterpret_cast<F>(symbol);
    return true;
}

// Resolves a whole group or nothing. The reference taken on the library is
// kept on success (a bound library is never unloaded: hosts and pending
// handles depend on it) and dropped on failure.
template <typename Group, typename BindAll>
bool Resolve(const char* path, Group& group, BindAll bindAll) {
    void* library = OpenLibrary(path);
    if (library == nullptr) return false;
    Group resolved;
    if (!bindAll(library, resolved)) {
        dlclose(library);
        return false;
    }
    group = resolved;
    return true;
}

bool LoadCoreLocked(const char* path) {
    if (gCoreBound.load(std::memory_order_acquire)) return true;
    if (!ResolveAudioCore(path, gCore)) return false;
    gCoreBound.store(true, std::memory_order_release);
    return true;
}

bool LoadMixerLocked(const char* path) {
    if (gMixerBound.load(std::memory_order_acquire)) return true;
    if (!ResolveAudioMixer(path, gMixer)) return false;
    gMixerBound.store(true, std::memory_order_release);
    return true;
}

}  // namespace

bool ResolveAudioCore(const char* path, TAudioCore& core) {
    return Resolve(path, core, [](void* l, TAudioCore& c) {
        // Optional: without it, every source counts as one that reads the
        // same only from its start.
        Bind(l, "VmAudio_ChannelCodecName", c.ChannelCodecName);
        return Bind(l, "BASS_Init", c.Init) && Bind(l, "BASS_SetDevice", c.SetDevice) &&
               Bind(l, "BASS_Free", c.Free) && Bind(l, "BASS_ErrorGetCode", c.ErrorGetCode) &&
               Bind(l, "BASS_PluginLoad", c.PluginLoad) && Bind(l, "BASS_MusicLoad", c.MusicLoad) &&
               Bind(l, "BASS_MusicFree", c.MusicFree) &&
               Bind(l, "BASS_StreamCreateFile", c.StreamCreateFile) &&
               Bind(l, "BASS_StreamFree", c.StreamFree) &&
               Bind(l, "BASS_ChannelGetInfo", c.ChannelGetInfo) &&
               Bind(l, "BASS_ChannelGetLength", c.ChannelGetLength) &&
               Bind(l, "BASS_ChannelSetPosition", c.ChannelSetPosition) &&
               Bind(l, "BASS_ChannelIsActive", c.ChannelIsActive) &&
               Bind(l, "BASS_ChannelGetData", c.ChannelGetData);
    });
}

bool ResolveAudioMixer(const char* path, TAudioMixer& mixer) {
    return Resolve(path, mixer, [](void* l, TAudioMixer& m) {
        return Bind(l, "BASS_Mixer_StreamCreate", m.StreamCreate) &&
               Bind(l, "BASS_Mixer_StreamAddChannel", m.StreamAddChannel);
    });
}

bool LoadBASS(const char* path) {
    std::lock_guard lock(gInitLock);
    return LoadCoreLocked(path);
}

bool LoadBASSmix(const char* path) {
    std::lock_guard lock(gInitLock);
    return LoadMixerLocked(path);
}

const TAudioCore* AudioCore() {
    return gCoreBound.load(std::memory_order_acquire) ? &gCore : nullptr;
}

const TAudioMixer* AudioMixer() {
    return gMixerBound.load(std::memory_order_acquire) ? &gMixer : nullptr;
}

TAudioInstance::TAudioInstance(bool withMixer) {
    std::lock_guard lock(gInitLock);
    LoadCoreLocked(kAudioLibrary);
    if (withMixer) LoadMixerLocked(kAudioLibrary);
    // A device the host initialised already makes this fail; decoding needs
    // none, so that is no error.
    if (gCoreBound.load(std::memory_order_acquire) && gCore.Init(0, 44100, 0, nullptr, nullptr))
        gInitializedByLibrary = true;
    gInstances.fetch_add(1);
}

TAudioInstance::~TAudioInstance() {
    if (!DoFreeBASS) return;
    std::lock_guard lock(gInitLock);
    if (gInstances.fetch_sub(1) == 1 && gInitializedByLibrary) {
        gCore.SetDevice(0);
        gCore.Free();
        gInitializedByLibrary = false;
    }
}

int64_t AudioInstanceCount() {
    return gInstances.load();
}

bool BASSInitializedByLibrary() {
    std::lock_guard lock(gInitLock);
    return gInitializedByLibrary;
}

}  // namespace graphono
