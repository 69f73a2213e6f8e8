// Rate conversion with libsoxr at very high quality: linear phase (no shift
// between channels or against the source), a pass band to 91 % of the lower
// Nyquist frequency (a 20 kHz tone survives 44.1 -> 48 kHz), and an output of
// exactly Round(frames x out / in) frames once flushed, ties rounding up.
#include "resampler.h"

#include <soxr.h>

#include "channel.h"

namespace vmaudio {

struct Resampler::State {
    soxr_t soxr = nullptr;
    ~State() { soxr_delete(soxr); }
};

Resampler::Resampler(uint32_t inRate, uint32_t outRate, uint32_t channels)
    : state_(std::make_unique<State>()) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One thread: callers run their own threads, and a save must not fan out.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state_->soxr = soxr_create(inRate, outRate, channels, &error, &io, &quality, &runtime);
    if (error || !state_->soxr) throw AudioError(BASS_ERROR_FORMAT, "no resampler for these rates");
}

Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;

Resampler::Done Resampler::Process(const float* in, size_t inFrames, float* out, size_t outFrames) {
    size_t consumed = 0, produced = 0;
    // A zero-length input must not read as the end of the input.
    static const float kNothing = 0.0f;
    if (soxr_process(state_->soxr, inFrames ? in : &kNothing, inFrames, &consumed, out, outFrames,
                     &produced))
        throw AudioError(BASS_ERROR_MEM, "the resampler failed");
    return Done{consumed, produced};
}

size_t Resampler::Flush(float* out, size_t outFrames) {
    size_t produced = 0;
    if (soxr_process(state_->soxr, nullptr, 0, nullptr, out, outFrames, &produced))
        throw AudioError(BASS_ERROR_MEM, "the resampler failed");
    return produced;
}

}  // namespace vmaudio
