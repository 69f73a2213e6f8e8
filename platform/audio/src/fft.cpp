// Magnitude spectra with single-precision FFTW (real-to-complex). Each size's
// plan and window are made once and shared by every thread; each channel
// transforms in its own scratch, so FFTs on different channels run at once.
#include "fft.h"

#include <fftw3.h>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace vmaudio {
namespace {

// Size codes 0 ... 7 in the low bits choose 256 << code samples.
constexpr DWORD kSizeCodes = 8;
constexpr size_t kSmallestSize = 256;

// One transform size: its plan, its window and its scale.
class Transform {
  public:
    Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // Called once, under the planner lock.
    void Make(size_t size) {
        // Planning with FFTW_ESTIMATE does not touch the arrays, but a plan
        // only runs on arrays aligned like the ones it was made with: every
        // array it sees comes from fftwf_malloc.
        float* in = fftwf_alloc_real(size);
        fftwf_complex* spectrum = fftwf_alloc_complex(size / 2 + 1);
        if (in && spectrum) plan_ = fftwf_plan_dft_r2c_1d(int(size), in, spectrum, FFTW_ESTIMATE);
        fftwf_free(in);
        fftwf_free(spectrum);
        if (!plan_) throw AudioError(BASS_ERROR_MEM);

        // Periodic Hann window, w[i] = 0.5 - 0.5 cos(2 pi i / N): its period is
        // the block, so a sine on a bin centre spreads into that bin's two
        // neighbours only and reads the same wherever it starts.
        window_.resize(size);
        for (size_t i = 0; i < size; ++i)
            window_[i] =
                float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(size)));
        // Under that window a full-scale sine on a bin centre gives |X[k]| =
        // N/4; dividing by N/4 makes it read 1.0, and a half-scale one 0.5.
        // N is a power of two, so multiplying by 4/N is the exact same division.
        scale_ = 4.0f / float(size);
        size_ = size;
    }

    size_t size() const { return size_; }
    const float* window() const { return window_.data(); }
    float scale() const { return scale_; }
    void Execute(float* in, fftwf_complex* spectrum) const {
        fftwf_execute_dft_r2c(plan_, in, spectrum);
    }
    // Called once, under the planner lock.
    void Destroy() {
        if (plan_) fftwf_destroy_plan(plan_);
        plan_ = nullptr;
    }

  private:
    size_t size_ = 0;
    fftwf_plan plan_ = nullptr;
    std::vector<float> window_;
    float scale_ = 0.0f;
};

// FFTW's planner is not thread-safe: plans are made and destroyed under one
// process-wide lock. Running a finished plan on other arrays needs no lock.
struct Transforms {
    std::mutex planner;
    std::array<std::once_flag, kSizeCodes> made;
    std::array<Transform, kSizeCodes> bySize;

    ~Transforms() {
        std::lock_guard lock(planner);
        for (Transform& t : bySize) t.Destroy();
    }
};

const Transform& TransformFor(DWORD sizeCode) {
    static Transforms all;
    std::call_once(all.made[sizeCode], [&] {
        std::lock_guard lock(all.planner);
        all.bySize[sizeCode].Make(kSmallestSize << sizeCode);
    });
    return all.bySize[sizeCode];
}

}  // namespace

// A channel's buffers, grown to the largest block asked of it, so a channel
// that has given one spectrum of a size allocates nothing for the next.
class FftScratch {
  public:
    FftScratch() = default;
    FftScratch(const FftScratch&) = delete;
    FftScratch& operator=(const FftScratch&) = delete;
    ~FftScratch() {
        fftwf_free(in_);
        fftwf_free(spectrum_);
    }

    void Reserve(size_t size, size_t samples) {
        if (frames_.size() < samples) frames_.resize(samples);
        if (size <= size_) return;
        fftwf_free(in_);
        fftwf_free(spectrum_);
        size_ = 0;
        in_ = fftwf_alloc_real(size);
        spectrum_ = fftwf_alloc_complex(size / 2 + 1);
        if (!in_ || !spectrum_) throw AudioError(BASS_ERROR_MEM);
        size_ = size;
    }

    float* frames() { return frames_.data(); }
    float* in() { return in_; }
    fftwf_complex* spectrum() { return spectrum_; }

  private:
    std::vector<float> frames_;
    float* in_ = nullptr;
    fftwf_complex* spectrum_ = nullptr;
    size_t size_ = 0;
};

void FftScratchDeleter::operator()(FftScratch* scratch) const {
    delete scratch;
}

namespace {

// Windows `got` samples (sample(i) gives the i-th), counts the rest of the
// block as silence, transforms, and writes the magnitudes of bins 0 ... N/2-1
// (DC first, no Nyquist bin) to out[0], out[stride], ...
template <typename Sample>
void Spectrum(const Transform& t, FftScratch& scratch, size_t got, Sample&& sample, float* out,
              size_t stride) {
    const size_t n = t.size();
    const float* window = t.window();
    float* in = scratch.in();
    for (size_t i = 0; i < got; ++i) in[i] = window[i] * sample(i);
    for (size_t i = got; i < n; ++i) in[i] = 0.0f;
    fftwf_complex* spectrum = scratch.spectrum();
    t.Execute(in, spectrum);
    const float scale = t.scale();
    for (size_t k = 0; k < n / 2; ++k) {
        const float re = spectrum[k][0];
        const float im = spectrum[k][1];
        out[k * stride] = std::sqrt(re * re + im * im) * scale;
    }
}

}  // namespace

DWORD ChannelFftData(Channel& channel, float* out, DWORD request) {
    // Only BASS_DATA_FFT_INDIVIDUAL may accompany the size code.
    const DWORD sizeCode = request & ~(BASS_DATA_FFT256 | BASS_DATA_FFT_INDIVIDUAL);
    if (!(request & BASS_DATA_FFT256) || sizeCode >= kSizeCodes)
        throw AudioError(BASS_ERROR_ILLPARAM);
    const bool individual = (request & BASS_DATA_FFT_INDIVIDUAL) != 0;

    const Transform& t = TransformFor(sizeCode);
    const size_t chans = channel.format().channels;
    std::lock_guard lock(channel.mutex);
    if (!channel.fftScratch) channel.fftScratch.reset(new FftScratch);
    FftScratch& scratch = *channel.fftScratch;
    scratch.Reserve(t.size(), t.size() * chans);
    const float* frames = scratch.frames();
    const size_t got = channel.Read(scratch.frames(), t.size());
    if (got == 0) throw AudioError(BASS_ERROR_ENDED);

    if (individual) {
        for (size_t c = 0; c < chans; ++c)
            Spectrum(
                t, scratch, got, [&](size_t i) { return frames[i * chans + c]; }, out + c, chans);
    } else {
        // Several channels are mixed to their mean first, so a signal present
        // in all of them reads as loud as it is in each.
        Spectrum(
            t, scratch, got,
            [&](size_t i) {
                const float* frame = frames + i * chans;
                float sum = 0.0f;
                for (size_t c = 0; c < chans; ++c) sum += frame[c];
                return sum / float(chans);
            },
            out, 1);
    }
    return DWORD(got * channel.frameBytes());
}

}  // namespace vmaudio
