#include "graphono/analysis/power_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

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

// Sums a block's spectrum into the pair of its two channels, block after
// block, until the array is full, the counter has everything or the source
// ends.
void ReadLongForm(TSampleReader& reader, TPowerArray& power, TReadProgress& counter,
                  const std::stop_token& stop) {
    std::vector<float> buffer(reader.SpectrumValues());
    while (!power.Full() && reader.Active()) {
        ThrowIfStopped(stop);
        const std::size_t frames = reader.ReadSpectrum(buffer.data());
        if (frames == 0) break;
        double left = 0.0, right = 0.0;
        for (std::size_t k = 0; k < PowerBins; ++k) {
            left += buffer[2 * k];
            right += buffer[2 * k + 1];
        }
        power.Append(static_cast<float>(left * PowerWeight));
        power.Append(static_cast<float>(right * PowerWeight));
        if (counter.Advance(frames * FrameBytes)) break;
    }
}

// A reader at the range's start, and what the range asks of it.
struct TPowerReading {
    TPowerReading(const std::u16string& source, const TPowerRange& range)
        : reader(source, range.StartSample, 2) {
        if (!reader.Opened()) return;
        // "To the end" measures the whole source, wherever the range starts.
        bytes = RangeBytes(range.Samples > 0 ? range.Samples : reader.SourceFrames());
        longForm = bytes >= PowerLongFormFrames * FrameBytes;
        room = static_cast<std::size_t>(
            longForm ? vm::Round(static_cast<double>(bytes) / 512 / 2 * 1.25) : bytes / 4);
        // Memory follows what the source can deliver, not a range that runs
        // past its end.
        const auto sourceFrames = static_cast<std::size_t>(reader.SourceFrames());
        expected =
            longForm ? 2 * (sourceFrames / TSampleReader::SpectrumFrames + 1) : 2 * sourceFrames;
    }

    TSampleReader reader;
    int64_t bytes = 0;
    bool longForm = false;
    std::size_t room = 0;
    std::size_t expected = 0;
};

// Percentages for a function that takes them, if any.
class TReportingSink final : public vm::ProgressSink {
  public:
    explicit TReportingSink(const std::function<void(int32_t)>& report) : report_(report) {}
    void Progress(int percent) override {
        if (report_) report_(percent);
    }

  private:
    const std::function<void(int32_t)>& report_;
};

// The power array of an opened reading, in one go.
std::vector<float> ReadPower(TPowerReading& reading, const TPowerRange& range,
                             vm::ProgressSink& progress) {
    TSampleReader& reader = reading.reader;
    const int64_t bytes = reading.bytes;
    TPowerArray power(reading.room, reading.expected);
    TReadProgress counter(bytes, progress);
    if (reading.longForm) {
        ReadLongForm(reader, power, counter, range.Stop);
        return power.Take();
    }

    std::vector<float> buffer(ShortReadFloats);
    int64_t total = 0;
    while (!power.Full() && reader.Active()) {
        ThrowIfStopped(range.Stop);
        std::size_t floats = ShortReadFloats;
        if (range.Samples > 0)
            floats = std::min<std::size_t>(floats, static_cast<std::size_t>(bytes - total) / 4);
        const std::size_t frames = reader.Read(buffer.data(), floats) / 2;
        if (frames == 0) break;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto v =
                static_cast<float>((static_cast<double>(buffer[2 * i]) + buffer[2 * i + 1]) / 2);
            const auto scaled = static_cast<float>(static_cast<double>(std::abs(v)) * 255);
            power.Append(v > 0.0f ? scaled : 0.0f);
            power.Append(v > 0.0f ? 0.0f : scaled);
        }
        total += static_cast<int64_t>(frames) * FrameBytes;
        if (counter.Advance(frames * FrameBytes)) break;
    }
    return power.Take();
}

}  // namespace

std::optional<std::vector<float>> BuildPowerData(const std::u16string& source,
                                                 const TPowerRange& range,
                                                 vm::ProgressSink& progress) {
    TPowerReading reading(source, range);
    if (!reading.reader.Opened()) return std::nullopt;
    return ReadPower(reading, range, progress);
}

std::optional<std::vector<float>> BuildPowerData(const std::u16string& source,
                                                 const TPowerRange& range,
                                                 const TPowerShare& share) {
    TPowerReading reading(source, range);
    if (!reading.reader.Opened()) return std::nullopt;
    if (!reading.longForm) {
        TReportingSink sink(share.Progress);
        return ReadPower(reading, range, sink);
    }
    constexpr auto kBlock = static_cast<int64_t>(TSampleReader::SpectrumFrames);
    const int64_t frames = reading.bytes / FrameBytes;
    const int64_t available =
        std::max<int64_t>(reading.reader.SourceFrames() - range.StartSample, 0);
    const int64_t blocks =
        std::min({(frames + kBlock - 1) / kBlock, (available + kBlock - 1) / kBlock,
                  static_cast<int64_t>((reading.room + 1) / 2)});
    // A piece may be read on another worker's thread, even after this one
    // has given up: it keeps copies of what it needs, and only this worker's
    // own pieces use this worker's reader.
    auto shared = std::make_shared<TSharedReadProgress>(reading.bytes);
    TPieceRead<std::vector<float>> read =
        [source, start = range.StartSample, bytes = reading.bytes, room = reading.room,
         expected = reading.expected, stop = range.Stop, report = share.Progress, shared,
         owners = &reading.reader](int64_t first, int64_t count, bool last, bool ownersReader) {
            std::optional<TSampleReader> opened;
            if (!ownersReader) OpenAt(opened, source, start + first * kBlock, 2);
            TSampleReader& standing = ownersReader ? *owners : *opened;
            const auto pieceRoom = last ? room - std::min(room, static_cast<std::size_t>(2 * first))
                                        : static_cast<std::size_t>(2 * count);
            TPowerArray power(pieceRoom, std::min(pieceRoom, expected));
            TReportingSink sink(report);
            TReadProgress counter(bytes - first * kBlock * FrameBytes, sink,
                                  first == 0 && last ? nullptr : shared.get());
            ReadLongForm(standing, power, counter, stop);
            return power.Take();
        };
    return share.Pieces->ReadShare(share.Owner, blocks, reading.reader.ExactAnywhere(),
                                   std::move(read));
}

}  // namespace graphono
