// Every format is written through libsndfile, which covers all four: RF64
// that stays plain WAV below 4 GiB, 24-bit FLAC, MP3 through LAME with a
// gapless Info tag, and Ogg Opus with the right pre-skip and length. Formats
// that take only some rates get a resampler in front.
#include "encoder.h"

#include <endian.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "resampler.h"

namespace vmaudio {
namespace {

// libsndfile's 0-to-1 scale; see where it is applied.
constexpr double kFlacCompressionLevel = 0.125;

constexpr std::array<uint32_t, 9> kMpegRates = {8000,  11025, 12000, 16000, 22050,
                                                24000, 32000, 44100, 48000};
constexpr uint32_t kOpusRate = 48000;
// Frames converted per step when a resampler sits in front of the file.
constexpr size_t kConvertFrames = 8192;

// The MPEG rate closest to `rate`; of two equally close, the lower.
uint32_t NearestMpegRate(uint32_t rate) {
    uint32_t best = kMpegRates[0];
    for (uint32_t allowed : kMpegRates) {
        const auto distance = [&](uint32_t r) { return r > rate ? r - rate : rate - r; };
        if (distance(allowed) < distance(best)) best = allowed;
    }
    return best;
}

struct Shape {
    int format;         // libsndfile's major and minor format
    bool clip;          // integer samples: clip instead of wrapping
    uint32_t rate;      // the file's rate
    uint32_t channels;  // the most channels the format holds
};

Shape ShapeOf(EncodeFormat format, uint32_t rate) {
    // RF64 with automatic downgrade writes a plain WAV file that turns into
    // RF64 only once its data passes 4 GiB, where a WAV header's sizes end.
    switch (format) {
        case EncodeFormat::Wav16:
            return {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, true, rate, 65535};
        case EncodeFormat::Wav32:
            return {SF_FORMAT_RF64 | SF_FORMAT_PCM_32, true, rate, 65535};
        case EncodeFormat::Flac24:
            return {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true, rate, 8};
        case EncodeFormat::Mp3:
            return {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false, NearestMpegRate(rate), 2};
        case EncodeFormat::Opus:
            return {SF_FORMAT_OGG | SF_FORMAT_OPUS, false, kOpusRate, 255};
    }
    throw AudioError(BASS_ERROR_ILLPARAM, "unknown encoder format");
}

class SndfileEncoder final : public Encoder {
  public:
    SndfileEncoder(SNDFILE* file, const Format& input, uint32_t fileRate, bool rawInt32)
        : file_(file), channels_(input.channels), rawInt32_(rawInt32) {
        if (fileRate != input.rate) {
            resampler_.emplace(input.rate, fileRate, input.channels);
            converted_.resize(kConvertFrames * channels_);
        }
    }
    ~SndfileEncoder() override { Close(); }

    void Write(const float* frames, size_t count) noexcept override {
        std::lock_guard lock(mutex_);
        if (!file_ || failed_ || count == 0) return;
        try {
            if (!resampler_) return WriteFile(frames, count);
            while (count > 0 && !failed_) {
                const auto done =
                    resampler_->Process(frames, count, converted_.data(), kConvertFrames);
                if (done.consumed == 0 && done.produced == 0) {
                    failed_ = true;
                    return;
                }
                WriteFile(converted_.data(), done.produced);
                frames += done.consumed * channels_;
                count -= done.consumed;
            }
        } catch (...) {
            failed_ = true;
        }
    }

    void Close() noexcept override {
        std::lock_guard lock(mutex_);
        if (!file_) return;
        try {
            while (resampler_ && !failed_) {
                const size_t produced = resampler_->Flush(converted_.data(), kConvertFrames);
                if (produced == 0) break;
                WriteFile(converted_.data(), produced);
            }
        } catch (...) {
            failed_ = true;
        }
        if (sf_close(file_) != 0) failed_ = true;
        file_ = nullptr;
    }

    bool Failed() const noexcept override {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    bool Closed() const noexcept override {
        std::lock_guard lock(mutex_);
        return !file_;
    }

  private:
    // libsndfile reports a refused block only through the count it returns
    // (FLAC drops a whole block and leaves sf_error at 0): a short count is
    // the failure.
    void WriteFile(const float* frames, size_t count) {
        if (count == 0) return;
        if (rawInt32_) return WriteInt32(frames, count);
        if (sf_writef_float(file_, frames, sf_count_t(count)) != sf_count_t(count)) failed_ = true;
    }

    // 32-bit integer WAV: libsndfile would convert through a small buffer
    // and write it 8 KiB at a time; converting here and handing whole blocks
    // over as raw data writes each block at once. The conversion and its
    // clipping are libsndfile's own: scale by 2^31 in single precision, clip
    // at the ends, round to nearest.
    void WriteInt32(const float* frames, size_t count) {
        const size_t samples = count * channels_;
        raw_.resize(samples);
        for (size_t i = 0; i < samples; ++i) {
            const float scaled = frames[i] * 2147483648.0f;
            int32_t value;
            if (scaled >= 1.0 * 0x7FFFFFFF)
                value = INT32_MAX;
            else if (scaled <= -8.0 * 0x10000000)
                value = INT32_MIN;
            else
                value = int32_t(std::lrintf(scaled));
            raw_[i] = int32_t(htole32(uint32_t(value)));
        }
        const sf_count_t bytes = sf_count_t(samples * sizeof(int32_t));
        if (sf_write_raw(file_, raw_.data(), bytes) != bytes) failed_ = true;
    }

    mutable std::mutex mutex_;
    SNDFILE* file_;
    const size_t channels_;
    std::optional<Resampler> resampler_;
    std::vector<float> converted_;
    const bool rawInt32_;
    std::vector<int32_t> raw_;
    bool failed_ = false;
};

// "-b 320": constant 320 kbit/s; empty: the encoder's defaults.
bool ConstantTopRate(EncodeFormat format, const std::string& options) {
    if (options.empty()) return false;
    if (format == EncodeFormat::Mp3 && options == "-b 320") return true;
    throw AudioError(BASS_ERROR_ILLPARAM, "unknown encoder options");
}

}  // namespace

std::shared_ptr<Encoder> Encoder::Open(const std::string& path, EncodeFormat format,
                                       const std::string& options, const Format& input) {
    const bool constantTopRate = ConstantTopRate(format, options);
    const Shape shape = ShapeOf(format, input.rate);
    if (input.channels == 0 || input.channels > shape.channels)
        throw AudioError(BASS_ERROR_FORMAT, "the format cannot hold this many channels");
    SF_INFO info{};
    info.samplerate = int(shape.rate);
    info.channels = int(input.channels);
    info.format = shape.format;
    if (!sf_format_check(&info))
        throw AudioError(BASS_ERROR_FORMAT, "the format refuses this shape");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw AudioError(BASS_ERROR_FILEOPEN, sf_strerror(nullptr));
    // The encoder owns the file from here on, so a failure below closes it.
    const int subtype = shape.format & SF_FORMAT_SUBMASK;
    const int major = shape.format & SF_FORMAT_TYPEMASK;
    const bool rawInt32 =
        subtype == SF_FORMAT_PCM_32 && (major == SF_FORMAT_WAV || major == SF_FORMAT_RF64);
    auto encoder = std::make_shared<SndfileEncoder>(file, input, shape.rate, rawInt32);
    // Decoded lossy masters often exceed +-1.0. Without clipping +1.0 wraps
    // to the most negative integer in WAV, and FLAC refuses the whole block.
    if (shape.clip) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if ((shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (format == EncodeFormat::Flac24) {
        // libFLAC's own default level buys the last few percent of size at
        // a third more encoding time. The low level below (libFLAC's fast
        // fixed-predictor settings) still writes smaller files than the
        // common encoders' defaults do for music; must be set before the
        // first write.
        double level = kFlacCompressionLevel;
        if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
            throw AudioError(BASS_ERROR_FORMAT, "the FLAC compression level cannot be set");
    }
    if (constantTopRate) {
        // Both before the first write; the bit-rate mode answers 0 even when
        // it took effect, so only the compression level is checked.
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = 0.0;  // the top of the scale: 320 kbit/s
        if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
            throw AudioError(BASS_ERROR_FORMAT, "the bit rate cannot be set");
    }
    return encoder;
}

}  // namespace vmaudio
