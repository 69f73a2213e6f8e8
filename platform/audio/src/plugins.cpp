// Decoder modules loaded at run time. A bare module name is looked for in
// the folder of the running program only: the working directory may belong
// to anyone, and loading a library runs its code.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "factories.h"
#include "handles.h"
#include "plugins.h"

namespace vmaudio {
namespace {

namespace fs = std::filesystem;

// Loads decoder modules from shared libraries and lets them open audio as channels. LoadPlugin
// checks a library's decoder table and records it in a process-wide list; OpenWithPlugins offers a
// path or memory block to each recorded decoder in load order until one accepts it. The accepted
// state passes to a PluginStream, which forwards reads and seeks to the module and closes the
// state when destroyed. The list is shared between threads and is touched under g_mutex.
struct Module {
    std::string path;
    void* library;
    const VmAudioDecoderPlugin* decoder;
    uint32_t handle;
};

std::mutex g_mutex;
std::vector<Module>& modules() {
    static auto* m = new std::vector<Module>;  // modules stay loaded for the life of the process
    return *m;
}

fs::path ProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

class PluginStream final : public Channel {
public:
    PluginStream(const VmAudioDecoderPlugin* decoder, void* state, const VmAudioPluginInfo& info,
                 uint32_t flags)
        : Channel(Format{info.freq, info.chans}, flags),
          decoder_(decoder),
          state_(state),
          length_(info.frames == ~QWORD(0) ? -1 : int64_t(info.frames)) {}
    ~PluginStream() override { decoder_->close(state_); }

    // Frames that Active already pulled out of the module must go first, or they would be lost.
    // After a look-ahead of 4096 frames, a request for 5000 takes those and asks the module for
    // the other 904.
    size_t Read(float* out, size_t frames) override {
        size_t done = TakeAhead(out, frames);
        while (done < frames && !ended_) {
            // The cap keeps the 64-bit remainder within a DWORD.
            DWORD want = DWORD(std::min<size_t>(frames - done, 1u << 20));
            DWORD got = decoder_->read(state_, out + done * format_.channels, want);
            if (got < want) ended_ = true;
            done += std::min(got, want);
        }
        position_ += int64_t(done);
        return done;
    }
    int64_t LengthFrames() override { return length_; }
    int64_t PositionFrames() override { return position_; }
    void Seek(int64_t frame) override {
        // The range is tested before the module is asked, so a refused position leaves its state
        // alone. Seeking exactly to the end is allowed, and an unknown length has no upper limit.
        if (frame < 0 || (length_ >= 0 && frame > length_) || !decoder_->seek(state_, QWORD(frame)))
            throw AudioError(BASS_ERROR_POSITION);
        ahead_.clear();
        ended_ = false;
        position_ = frame;
    }
    // Looking ahead leaves position_ unchanged, since those frames are not delivered yet. With
    // exactly 4096 frames left the block comes back full and ended_ stays false; once it is
    // consumed, the next look gets 0 and reports the end.
    bool Active() override {
        // A module need not know its length, so look one block ahead.
        if (ahead_.empty() && !ended_) {
            ahead_.resize(size_t(kAhead) * format_.channels);
            DWORD got = decoder_->read(state_, ahead_.data(), kAhead);
            if (got < kAhead) ended_ = true;
            ahead_.resize(size_t(std::min(got, kAhead)) * format_.channels);
            aheadAt_ = 0;
        }
        return aheadAt_ < ahead_.size();
    }
    std::string CodecName() const override { return decoder_->name ? decoder_->name : "plugin"; }

private:
    static constexpr DWORD kAhead = 4096;

    size_t TakeAhead(float* out, size_t frames) {
        size_t n = std::min(frames, (ahead_.size() - aheadAt_) / format_.channels);
        std::copy_n(ahead_.begin() + ptrdiff_t(aheadAt_), n * format_.channels, out);
        // Counts floats, not frames: taking 1000 stereo frames advances it by 2000.
        aheadAt_ += n * format_.channels;
        if (aheadAt_ == ahead_.size()) {
            ahead_.clear();
            aheadAt_ = 0;
        }
        return n;
    }

    const VmAudioDecoderPlugin* decoder_;
    void* state_;
    // In frames, or -1 when the module reports all ones for an unknown length.
    int64_t length_;
    int64_t position_ = 0;
    bool ended_ = false;
    std::vector<float> ahead_;
    size_t aheadAt_ = 0;
};

}  // namespace

uint32_t LoadPlugin(const std::string& name) {
    fs::path path(name);
    if (!path.is_absolute()) path = ProgramFolder() / path;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw AudioError(BASS_ERROR_FILEOPEN);
    // Different spellings of one file, symbolic links included, reduce to one path for the
    // duplicate check.
    path = fs::canonical(path, ec);

    // Held through loading and registration, so two threads cannot both add the same file.
    std::lock_guard lock(g_mutex);
    for (const Module& m : modules())
        if (m.path == path.string()) return m.handle;

    // Resolving every function now makes a missing one fail here rather than in the middle of
    // decoding.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw AudioError(BASS_ERROR_FILEFORM);
    auto entry = reinterpret_cast<VmAudioPluginEntryFn>(dlsym(library, VM_AUDIO_PLUGIN_ENTRY));
    const VmAudioDecoderPlugin* decoder = entry ? entry() : nullptr;
    // The ABI number is compared before the function pointers are read, as another ABI may lay
    // them out differently.
    if (!decoder || decoder->abi != VM_AUDIO_PLUGIN_ABI || !decoder->open || !decoder->read ||
        !decoder->seek || !decoder->close) {
        dlclose(library);
        throw AudioError(BASS_ERROR_FILEFORM);
    }
    uint32_t handle = AddPluginHandle(library);
    modules().push_back(Module{path.string(), library, decoder, handle});
    return handle;
}

ChannelPtr OpenWithPlugins(const std::string& path, const void* data, uint64_t size,
                           uint32_t flags) {
    // Copying the pointers lets slow open calls run without the lock. They stay valid because
    // registered libraries are not unloaded.
    std::vector<const VmAudioDecoderPlugin*> decoders;
    {
        std::lock_guard lock(g_mutex);
        for (const Module& m : modules()) decoders.push_back(m.decoder);
    }
    for (const VmAudioDecoderPlugin* decoder : decoders) {
        VmAudioPluginInfo info{};
        void* state = decoder->open(data ? nullptr : path.c_str(), data, size, &info);
        if (!state) continue;
        if (info.freq == 0 || info.chans == 0 || info.chans > 32) {
            // No PluginStream owns the state yet, so it is closed here before the next decoder is
            // tried.
            decoder->close(state);
            continue;
        }
        return std::make_shared<PluginStream>(decoder, state, info, flags);
    }
    return nullptr;
}

}  // namespace vmaudio
