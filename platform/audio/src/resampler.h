// Streaming rate conversion of interleaved float frames, shared by mixers
// (sources at another rate) and encoders (formats that allow only some rates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vmaudio {

class Resampler {
  public:
    // Throws AudioError (BASS_ERROR_FORMAT) when the rates cannot be converted.
    Resampler(uint32_t inRate, uint32_t outRate, uint32_t channels);
    ~Resampler();
    Resampler(Resampler&&) noexcept;
    Resampler& operator=(Resampler&&) noexcept;

    struct Done {
        size_t consumed;  // input frames taken
        size_t produced;  // output frames written
    };
    // Takes input frames and writes what is ready, stopping when either the
    // input is used up or `out` is full.
    Done Process(const float* in, size_t inFrames, float* out, size_t outFrames);
    // After the last input: writes what the filter still holds, up to
    // outFrames; 0 once everything has come out.
    size_t Flush(float* out, size_t outFrames);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vmaudio
