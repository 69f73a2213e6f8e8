// Decoding mixers. A mixer pulls each source from wherever the source stands,
// routes it through a matrix (mixer channels x source channels) and adds it
// into the output.
//
// The work goes in passes of a few thousand frames: the output block of one
// pass stays in cache while every source is added into it, and one scratch
// buffer, sized when sources are added, takes each source's frames in turn,
// so reading allocates nothing.
#include "mixer.h"

#include <algorithm>
#include <unordered_map>

#include "splitter.h"

namespace vmaudio {
namespace {

constexpr uint32_t kMostChannels = 32;
// Output samples (frames x channels) mixed in one pass.
constexpr size_t kPassSamples = 16384;

// One source of a mixer.
class Input {
  public:
    Input(ChannelPtr source, uint32_t flags, uint32_t outChannels)
        : source_(std::move(source)),
          flags_(flags),
          inChannels_(source_->format().channels),
          outChannels_(outChannels) {
        // Whether or not the source asked for it, and until a matrix is set,
        // the default routing is the downmix: it is what a caller who says
        // nothing about routing expects (mono to all, stereo folded to mono
        // by the mean, and so on).
        Route(DownmixMatrix(inChannels_, outChannels_).data());
    }

    const ChannelPtr& source() const { return source_; }
    uint32_t flags() const { return flags_; }
    uint32_t channels() const { return inChannels_; }

    // Reads up to `frames` frames of the source at the mixer's rate into
    // `scratch`; fewer only at the source's end. A freed source has ended.
    // When sources at other rates are accepted, the resampler goes here.
    size_t Pull(float* scratch, size_t frames) {
        if (source_->freed) return 0;
        std::lock_guard lock(source_->mutex);
        return source_->Read(scratch, frames);
    }

    // Adds `frames` pulled frames into `out` through the routing.
    void AddTo(const float* scratch, size_t frames, float* out) const {
        const size_t inStride = inChannels_;
        const size_t outStride = outChannels_;
        for (const Tap& tap : taps_) {
            const float* s = scratch + tap.in;
            float* o = out + tap.out;
            if (tap.weight == 1.0f) {
                for (size_t i = 0; i < frames; ++i) o[i * outStride] += s[i * inStride];
            } else {
                const float w = tap.weight;
                for (size_t i = 0; i < frames; ++i) o[i * outStride] += w * s[i * inStride];
            }
        }
    }

    bool Active() {
        if (source_->freed) return false;
        std::lock_guard lock(source_->mutex);
        return source_->Active();
    }

    // `matrix`: outChannels rows x source channels columns, row-major. Only
    // the non-zero weights are kept, so a one-hot routing costs one pass.
    void Route(const float* matrix) {
        taps_.clear();
        for (uint32_t row = 0; row < outChannels_; ++row)
            for (uint32_t c = 0; c < inChannels_; ++c) {
                const float weight = matrix[size_t(row) * inChannels_ + c];
                if (weight != 0.0f) taps_.push_back(Tap{c, row, weight});
            }
    }

  private:
    struct Tap {
        uint32_t in, out;
        float weight;
    };

    const ChannelPtr source_;
    const uint32_t flags_;
    const uint32_t inChannels_;
    const uint32_t outChannels_;
    std::vector<Tap> taps_;
};

class Mixer final : public Channel {
  public:
    Mixer(uint32_t rate, uint32_t channels, uint32_t flags)
        : Channel(Format{rate, channels}, flags),
          passFrames_(std::max<size_t>(1, kPassSamples / channels)) {}

    size_t Read(float* out, size_t frames) override {
        const bool endWithSources = flags_ & BASS_MIXER_END;
        const size_t channels = format_.channels;
        size_t done = 0;
        while (done < frames) {
            const size_t n = std::min(passFrames_, frames - done);
            float* block = out + done * channels;
            std::fill(block, block + n * channels, 0.0f);
            size_t produced = endWithSources ? 0 : n;
            for (Input& input : inputs_) {
                const size_t got = input.Pull(scratch_.data(), n);
                input.AddTo(scratch_.data(), got, block);
                produced = std::max(produced, got);
            }
            done += produced;
            if (produced < n) break;
        }
        position_ += int64_t(done);
        return done;
    }

    int64_t LengthFrames() override { return -1; }
    int64_t PositionFrames() override { return position_; }
    void Seek(int64_t) override { throw AudioError(BASS_ERROR_NOTAVAIL, "a mixer cannot seek"); }

    bool Active() override {
        if (!(flags_ & BASS_MIXER_END)) return true;
        return std::any_of(inputs_.begin(), inputs_.end(),
                           [](Input& input) { return input.Active(); });
    }

    std::string CodecName() const override { return "mixer"; }

    // Called with `mutex` held.
    void Add(ChannelPtr source, uint32_t flags) {
        const size_t samples = passFrames_ * source->format().channels;
        if (scratch_.size() < samples) scratch_.resize(samples);
        inputs_.emplace_back(std::move(source), flags, format_.channels);
    }

    // Called with `mutex` held; nullptr when `source` is not in this mixer.
    Input* Find(const Channel* source) {
        for (Input& input : inputs_)
            if (input.source().get() == source) return &input;
        return nullptr;
    }

    // What this mixer reads, for finding cycles; kept under the registry's
    // mutex because the lookups there must not take any channel's mutex.
    std::vector<const Channel*> upstream;

  private:
    const size_t passFrames_;
    std::vector<Input> inputs_;
    std::vector<float> scratch_;
    int64_t position_ = 0;
};

// Which mixer each source is in. One source belongs to one mixer while that
// mixer lives and has not been freed. Its mutex is taken last, never while
// waiting for a channel.
struct Registry {
    struct Membership {
        std::weak_ptr<Channel> source;
        std::weak_ptr<Mixer> mixer;
    };
    std::mutex mutex;
    std::unordered_map<const Channel*, Membership> members;

    // Called with `mutex` held.
    std::shared_ptr<Mixer> MixerOf(const ChannelPtr& source) {
        auto it = members.find(source.get());
        if (it == members.end() || it->second.source.lock() != source) return nullptr;
        std::shared_ptr<Mixer> mixer = it->second.mixer.lock();
        return mixer && !mixer->freed ? mixer : nullptr;
    }

    // Called with `mutex` held: whether reading `reader` reads `target`.
    static bool Reads(const Channel* reader, const Channel* target) {
        if (reader == target) return true;
        if (const auto* mixer = dynamic_cast<const Mixer*>(reader))
            return std::any_of(mixer->upstream.begin(), mixer->upstream.end(),
                               [&](const Channel* c) { return Reads(c, target); });
        const Channel* source = SplitterSource(*reader);
        return source && Reads(source, target);
    }
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: channels may outlive static teardown
    return *r;
}

}  // namespace

ChannelPtr CreateMixer(uint32_t rate, uint32_t channels, uint32_t flags) {
    if (rate == 0 || channels == 0 || channels > kMostChannels)
        throw AudioError(BASS_ERROR_ILLPARAM, "a mixer needs a rate and 1 to 32 channels");
    return std::make_shared<Mixer>(rate, channels, flags);
}

void MixerAddChannel(const ChannelPtr& mixerChannel, const ChannelPtr& source, uint32_t flags) {
    const auto mixer = std::dynamic_pointer_cast<Mixer>(mixerChannel);
    if (!mixer || mixer->freed) throw AudioError(BASS_ERROR_HANDLE, "not a mixer");
    if (!source || source->freed) throw AudioError(BASS_ERROR_HANDLE, "the source has been freed");
    std::lock_guard lock(mixer->mutex);
    {
        Registry& r = registry();
        std::lock_guard registryLock(r.mutex);
        if (r.MixerOf(source) || Registry::Reads(source.get(), mixer.get()))
            throw AudioError(BASS_ERROR_ALREADY, "the source is in a mixer already");
        if (source->format().rate != mixer->format().rate)
            throw AudioError(BASS_ERROR_FORMAT, "the source's rate differs from the mixer's");
        std::erase_if(r.members, [](const auto& entry) {
            return entry.second.mixer.expired() || entry.second.source.expired();
        });
        r.members[source.get()] = Registry::Membership{source, mixer};
        mixer->upstream.push_back(source.get());
    }
    mixer->Add(source, flags);
}

void MixerSetMatrix(const ChannelPtr& source, const float* matrix) {
    std::shared_ptr<Mixer> mixer;
    {
        Registry& r = registry();
        std::lock_guard registryLock(r.mutex);
        mixer = r.MixerOf(source);
    }
    if (!mixer) throw AudioError(BASS_ERROR_HANDLE, "the channel is in no mixer");
    std::lock_guard lock(mixer->mutex);
    Input* input = mixer->Find(source.get());
    if (!input) throw AudioError(BASS_ERROR_HANDLE, "the channel is in no mixer");
    if (!(input->flags() & BASS_MIXER_CHAN_MATRIX))
        throw AudioError(BASS_ERROR_NOTAVAIL, "the channel was added without a matrix");
    input->Route(matrix);
}

}  // namespace vmaudio
