// Tracker modules (MOD, XM, IT, S3M and the many others libopenmpt knows),
// rendered to float stereo. Everything else is refused at the probe, so a
// caller can try music first and fall back to the stream decoders.
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <fstream>

#include "factories.h"

namespace vmaudio {
namespace {

constexpr uint32_t kChannels = 2;
// Modules are small; a larger "module" is something else and is not read
// into memory just to be probed.
constexpr uint64_t kLargestModule = 256ull << 20;

class MusicStream final : public Channel {
public:
    MusicStream(openmpt_module* module, uint32_t rate, uint32_t flags)
        : Channel(Format{rate, kChannels}, flags), module_(module) {
        // Play the song once; libopenmpt's end-of-song detection also stops
        // at a jump back into patterns already played.
        openmpt_module_set_repeat_count(module_, 0);
        if (flags & BASS_STREAM_PRESCAN) {
            length_ = CountFrames();
        } else {
            length_ = int64_t(std::llround(openmpt_module_get_duration_seconds(module_) * rate));
        }
    }
    ~MusicStream() override { openmpt_module_destroy(module_); }

    size_t Read(float* out, size_t frames) override {
        size_t done = 0;
        while (done < frames && !ended_) {
            size_t got = openmpt_module_read_interleaved_float_stereo(
                module_, int32_t(format_.rate), frames - done, out + done * kChannels);
            if (got == 0) ended_ = true;
            done += got;
        }
        position_ += int64_t(done);
        return done;
    }
    int64_t LengthFrames() override { return length_; }
    int64_t PositionFrames() override { return position_; }
    void Seek(int64_t frame) override {
        if (frame < 0 || frame > length_) throw AudioError(BASS_ERROR_POSITION);
        // Rendering is only repeatable from the start of the song, so a
        // sample-exact seek renders up to the target.
        Rewind();
        std::vector<float> scratch(4096 * kChannels);
        while (position_ < frame && !ended_) {
            size_t want = size_t(std::min<int64_t>(4096, frame - position_));
            if (Read(scratch.data(), want) < want) break;
        }
    }
    bool Active() override {
        if (flags_ & BASS_STREAM_PRESCAN) return position_ < length_;
        return !ended_;
    }
    std::string CodecName() const override {
        const char* type = openmpt_module_get_metadata(module_, "type");
        std::string name = type && *type ? type : "module";
        openmpt_free_string(type);
        return name + " (tracker)";
    }

private:
    void Rewind() {
        openmpt_module_set_position_seconds(module_, 0.0);
        position_ = 0;
        ended_ = false;
    }
    int64_t CountFrames() {
        std::vector<float> scratch(16384 * kChannels);
        int64_t total = 0;
        size_t got;
        while ((got = openmpt_module_read_interleaved_float_stereo(module_, int32_t(format_.rate),
                                                                   16384, scratch.data())) > 0)
            total += int64_t(got);
        Rewind();
        return total;
    }

    openmpt_module* module_;
    int64_t length_ = 0;
    int64_t position_ = 0;
    bool ended_ = false;
};

}  // namespace

namespace {

bool LooksLikeModule(const void* head, size_t headSize, uint64_t totalSize) {
    return openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head, headSize,
                                     totalSize, openmpt_log_func_silent, nullptr,
                                     openmpt_error_func_ignore, nullptr, nullptr,
                                     nullptr) == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}

size_t ProbeSize(uint64_t size) {
    return size_t(std::min<uint64_t>(size, openmpt_probe_file_header_get_recommended_size()));
}

}  // namespace

ChannelPtr OpenMusicMemory(const void* data, uint64_t size, uint32_t flags, uint32_t rate) {
    if (!data || size == 0 || size > kLargestModule || !LooksLikeModule(data, ProbeSize(size), size))
        return nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(
        data, size_t(size), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr,
        nullptr, nullptr, nullptr);
    if (!module) return nullptr;
    return std::make_shared<MusicStream>(module, rate, flags);
}

ChannelPtr OpenMusicFile(const std::string& path, uint64_t offset, uint64_t length, uint32_t flags,
                         uint32_t rate) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw AudioError(BASS_ERROR_FILEOPEN);
    uint64_t fileSize = uint64_t(file.tellg());
    if (offset >= fileSize) return nullptr;
    uint64_t size = length ? std::min(length, fileSize - offset) : fileSize - offset;
    if (size > kLargestModule) return nullptr;
    // Probe the head first: most files tried here are not modules, and
    // reading a whole long recording just to refuse it would be wasteful.
    std::vector<char> bytes(ProbeSize(size));
    file.seekg(std::streamoff(offset));
    if (!file.read(bytes.data(), std::streamsize(bytes.size())) ||
        !LooksLikeModule(bytes.data(), bytes.size(), size))
        return nullptr;
    bytes.resize(size);
    file.seekg(std::streamoff(offset));
    if (!file.read(bytes.data(), std::streamsize(size))) return nullptr;
    // libopenmpt keeps its own copy of the module data.
    return OpenMusicMemory(bytes.data(), size, flags, rate);
}

}  // namespace vmaudio
