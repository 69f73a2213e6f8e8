#include "graphono/analysis/power_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphono/analysis/drawing_stopped.h"
#include "graphono/analysis/read_progress.h"
#include "graphono/analysis/sample_reader.h"
#include "vorimend/numeric.h"

namespace graphono {

namespace {

// Everything is counted in bytes of stereo float frames.
constexpr int64_t FrameBytes = 8;
// The short form reads 128 frames at a time.
constexpr std::size_t ShortReadFloats = 256;
// The low half of a channel's 128 bins, and the weight of their sum.
constexpr std::size_t PowerBins = 64;
constexpr double PowerWeight = 64.0;

// Appends while the array has room; a pair may be cut in half at the very
// end, and its readers stop before a lone upper entry.
class TPowerArray {
  public:
    explicit TPowerArray(std::size_t room, std::size_t expected) : room_(room) {
        values_.reserve(std::min(room, expected));
    }
    bool Full() const { return values_.size() >= room_; }
    void Append(float value) {
        if (!Full()) values_.push_back(value);
    }
    std::vector<float> Take() { return std::move(values_); }

  private:
    std::size_t room_;
    std::vector<float> values_;
};

int64_t RangeBytes(int64_t frames) {
    if (frames > std::numeric_limits<int64_t>::max() / FrameBytes)
        throw vm::NumericError("Integer overflow");
    return frames * FrameBytes;
}

}  // namespace

std::optional<std::vector<float>> BuildPowerData(const std::u16string& source,
                                                 const TPowerRange& range,
                                                 vm::ProgressSink& progress) {
    TSampleReader reader(source, range.StartSample, 2);
    if (!reader.Opened()) return std::nullopt;
    // "To the end" measures the whole source, wherever the range starts.
    const int64_t bytes = RangeBytes(range.Samples > 0 ? range.Samples : reader.SourceFrames());
    const bool longForm = bytes >= PowerLongFormFrames * FrameBytes;
    const auto room = static_cast<std::size_t>(
        longForm ? vm::Round(static_cast<double>(bytes) / 512 / 2 * 1.25) : bytes / 4);
    // Memory follows what the source can deliver, not a range that runs past
    // its end.
    const auto sourceFrames = static_cast<std::size_t>(reader.SourceFrames());
    TPowerArray power(
        room, longForm ? 2 * (sourceFrames / TSampleReader::SpectrumFrames + 1) : 2 * sourceFrames);
    TReadProgress counter(bytes, progress);

    std::vector<float> buffer(std::max(reader.SpectrumValues(), ShortReadFloats));
    int64_t total = 0;
    while (!power.Full() && reader.Active()) {
        ThrowIfStopped(range.Stop);
        std::size_t frames = 0;
        if (longForm) {
            frames = reader.ReadSpectrum(buffer.data());
            if (frames == 0) break;
            double left = 0.0, right = 0.0;
            for (std::size_t k = 0; k < PowerBins; ++k) {
                left += buffer[2 * k];
                right += buffer[2 * k + 1];
            }
            power.Append(static_cast<float>(left * PowerWeight));
            power.Append(static_cast<float>(right * PowerWeight));
        } else {
            std::size_t floats = ShortReadFloats;
            if (range.Samples > 0)
                floats = std::min<std::size_t>(floats, static_cast<std::size_t>(bytes - total) / 4);
            frames = reader.Read(buffer.data(), floats) / 2;
            if (frames == 0) break;
            for (std::size_t i = 0; i < frames; ++i) {
                const auto v = static_cast<float>(
                    (static_cast<double>(buffer[2 * i]) + buffer[2 * i + 1]) / 2);
                const auto scaled = static_cast<float>(static_cast<double>(std::abs(v)) * 255);
                power.Append(v > 0.0f ? scaled : 0.0f);
                power.Append(v > 0.0f ? 0.0f : scaled);
            }
        }
        total += static_cast<int64_t>(frames) * FrameBytes;
        if (counter.Advance(frames * FrameBytes)) break;
    }
    return power.Take();
}

}  // namespace graphono
