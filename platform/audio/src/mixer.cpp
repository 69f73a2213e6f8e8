// Decoding mixers. A mixer pulls each source from wherever the source stands,
// resamples it when its rate is not the mixer's, routes it through a matrix
// (mixer channels x source channels) and adds it into the output, which its
// encoders then receive.
//
// The work goes in passes of a few thousand frames: the output block of one
// pass stays in cache while every source is added into it, and one scratch
// buffer, sized when sources are added, takes each source's frames in turn,
// so reading allocates nothing.
#include "mixer.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "encoder.h"
#include "resampler.h"
#include "splitter.h"

namespace vmaudio {
namespace {

constexpr uint32_t kMostChannels = 32;
// Output samples (frames x channels) mixed in one pass.
constexpr size_t kPassSamples = 16384;

// Source frames read ahead of the resampler in one go.
constexpr size_t kResampleReadFrames = 4096;
// Resampled frames a look-ahead for Active() can hold.
constexpr size_t kLookAheadFrames = 64;

// One source of a mixer.
class Input {
  public:
    Input(ChannelPtr source, uint32_t flags, const Format& mixer)
        : source_(std::move(source)),
          flags_(flags),
          inChannels_(source_->format().channels),
          outChannels_(mixer.channels) {
        // Whether or not the source asked for it, and until a matrix is set,
        // the default routing is the downmix: it is what a caller who says
        // nothing about routing expects (mono to all, stereo folded to mono
        // by the mean, and so on).
        Route(DownmixMatrix(inChannels_, outChannels_).data());
        if (source_->format().rate != mixer.rate) {
            resampler_.emplace(source_->format().rate, mixer.rate, inChannels_);
            pending_.resize(kResampleReadFrames * inChannels_);
            lookAhead_.resize(kLookAheadFrames * inChannels_);
        }
    }

    const ChannelPtr& source() const { return source_; }
    uint32_t flags() const { return flags_; }
    uint32_t channels() const { return inChannels_; }

    // Whether the mixer's output is this source's frames as they are: the
    // same rate, and each channel routed to itself at full level.
    bool Unchanged() const {
        if (resampler_ || inChannels_ != outChannels_ || taps_.size() != inChannels_) return false;
        return std::all_of(taps_.begin(), taps_.end(),
                           [](const Tap& tap) { return tap.in == tap.out && tap.weight == 1.0f; });
    }

    // Reads up to `frames` frames of the source at the mixer's rate into
    // `scratch`; fewer only at the source's end. A freed source has ended.
    size_t Pull(float* scratch, size_t frames) {
        if (!resampler_) return ReadSource(scratch, frames);
        size_t done = std::min(frames, lookAheadFrames_);
        std::copy_n(lookAhead_.data() + lookAheadAt_ * inChannels_, done * inChannels_, scratch);
        lookAheadAt_ += done;
        lookAheadFrames_ -= done;
        while (done < frames && !drained_)
            done += Resample(scratch + done * inChannels_, frames - done);
        return done;
    }

    // Adds `frames` pulled frames into `out` through the routing.
    void AddTo(const float* scratch, size_t frames, float* out) const {
        const size_t inStride = inChannels_;
        const size_t outStride = outChannels_;
        if (inStride == 2 && outStride == 1 && taps_.size() == 2 && taps_[0].in == 0 &&
            taps_[1].in == 1) {
            FoldStereo(scratch, frames, out, taps_[0].weight, taps_[1].weight);
            return;
        }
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
        if (!resampler_) {
            if (source_->freed) return false;
            std::lock_guard lock(source_->mutex);
            return source_->Active();
        }
        // Whether more resampled frames will come shows only by producing
        // them: the filter holds a tail after the source's last frame, and a
        // source frame need not yield an output frame of its own.
        while (lookAheadFrames_ == 0 && !drained_) {
            lookAheadAt_ = 0;
            lookAheadFrames_ = Resample(lookAhead_.data(), kLookAheadFrames);
        }
        return lookAheadFrames_ > 0;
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

    // Stereo into one channel, the commonest routing (a mono picture of a
    // stereo file), in one pass: each output gets left x wl, then right x
    // wr added, as the taps one after the other would add them (a weight of
    // 1 multiplies exactly).
    static void FoldStereo(const float* s, size_t frames, float* out, float wl, float wr) {
        size_t i = 0;
#if defined(__SSE__)
        const __m128 l = _mm_set1_ps(wl), r = _mm_set1_ps(wr);
        for (; i + 4 <= frames; i += 4) {
            const __m128 a = _mm_loadu_ps(s + 2 * i), b = _mm_loadu_ps(s + 2 * i + 4);
            const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 o = _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(l, left));
            _mm_storeu_ps(out + i, _mm_add_ps(o, _mm_mul_ps(r, right)));
        }
#endif
        for (; i < frames; ++i) {
            out[i] += wl * s[2 * i];
            out[i] += wr * s[2 * i + 1];
        }
    }

    size_t ReadSource(float* out, size_t frames) {
        if (source_->freed) return 0;
        std::lock_guard lock(source_->mutex);
        return source_->Read(out, frames);
    }

    // Writes some resampled frames (possibly none while the filter fills),
    // reading the source as needed; sets drained_ once everything is out.
    size_t Resample(float* out, size_t frames) {
        if (pendingFrames_ == 0 && !sourceEnded_) {
            pendingFrames_ = ReadSource(pending_.data(), kResampleReadFrames);
            pendingAt_ = 0;
            sourceEnded_ = pendingFrames_ == 0;
        }
        if (sourceEnded_) {
            const size_t produced = resampler_->Flush(out, frames);
            drained_ = produced == 0;
            return produced;
        }
        const auto done = resampler_->Process(pending_.data() + pendingAt_ * inChannels_,
                                              pendingFrames_, out, frames);
        pendingAt_ += done.consumed;
        pendingFrames_ -= done.consumed;
        return done.produced;
    }

    ChannelPtr source_;
    uint32_t flags_;
    uint32_t inChannels_;
    uint32_t outChannels_;
    std::vector<Tap> taps_;

    // Sources at another rate than the mixer's.
    std::optional<Resampler> resampler_;
    std::vector<float> pending_;  // source frames read, not yet resampled
    size_t pendingAt_ = 0, pendingFrames_ = 0;
    std::vector<float> lookAhead_;  // resampled for Active(), not yet pulled
    size_t lookAheadAt_ = 0, lookAheadFrames_ = 0;
    bool sourceEnded_ = false;
    bool drained_ = false;
};

class Mixer final : public Channel {
  public:
    Mixer(uint32_t rate, uint32_t channels, uint32_t flags)
        : Channel(Format{rate, channels}, flags),
          passFrames_(std::max<size_t>(1, kPassSamples / channels)) {}

    size_t Read(float* out, size_t frames) override {
        // A lone source that needs no mixing is read straight into the
        // output: a picture of a long recording reads a mixer of one channel
        // over one, and mixing would cost passes over every frame. (Its -0.0
        // stays -0.0 there, where adding it to silence gives +0.0.)
        const size_t done = inputs_.size() == 1 && inputs_.front().Unchanged()
                                ? ReadUnchanged(out, frames)
                                : Mix(out, frames);
        position_ += int64_t(done);
        for (const EncoderPtr& encoder : encoders_) encoder->Write(out, done);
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
    void Add(Input input) {
        const size_t samples = passFrames_ * input.channels();
        if (scratch_.size() < samples) scratch_.resize(samples);
        inputs_.push_back(std::move(input));
    }

    // Called with `mutex` held. Closed encoders are dropped here rather than
    // on every read.
    void Attach(EncoderPtr encoder) {
        std::erase_if(encoders_, [](const EncoderPtr& e) { return e->Closed(); });
        encoders_.push_back(std::move(encoder));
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
    size_t ReadUnchanged(float* out, size_t frames) {
        size_t done = inputs_.front().Pull(out, frames);
        if (!(flags_ & BASS_MIXER_END) && done < frames) {
            std::fill(out + done * format_.channels, out + frames * format_.channels, 0.0f);
            done = frames;
        }
        return done;
    }

    size_t Mix(float* out, size_t frames) {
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
        return done;
    }

    const size_t passFrames_;
    std::vector<Input> inputs_;
    std::vector<EncoderPtr> encoders_;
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
    Input input(source, flags, mixer->format());
    {
        Registry& r = registry();
        std::lock_guard registryLock(r.mutex);
        if (r.MixerOf(source) || Registry::Reads(source.get(), mixer.get()))
            throw AudioError(BASS_ERROR_ALREADY, "the source is in a mixer already");
        std::erase_if(r.members, [](const auto& entry) {
            return entry.second.mixer.expired() || entry.second.source.expired();
        });
        r.members[source.get()] = Registry::Membership{source, mixer};
        mixer->upstream.push_back(source.get());
    }
    mixer->Add(std::move(input));
}

void MixerAttachEncoder(const ChannelPtr& mixerChannel, EncoderPtr encoder) {
    const auto mixer = std::dynamic_pointer_cast<Mixer>(mixerChannel);
    if (!mixer || mixer->freed) throw AudioError(BASS_ERROR_NOTAVAIL, "not a mixer");
    std::lock_guard lock(mixer->mutex);
    mixer->Attach(std::move(encoder));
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
