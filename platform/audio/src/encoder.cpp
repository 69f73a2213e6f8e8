// Every format is written through libsndfile, which covers all four: RF64
// that stays plain WAV below 4 GiB, 24-bit FLAC, MP3 through LAME with a
// gapless Info tag, and Ogg Opus with the right pre-skip and length. Formats
// that take only some rates get a resampler in front.
#include "encoder.h"

#include <endian.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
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

// The file under libsndfile, reached through its virtual I/O so that every
// byte it writes passes here. libsndfile's MP3 writer drops the result of
// its writes, and sf_close drops that of the last flush and of the Info tag,
// so on a full disk a truncated MP3 would look finished; here the first
// failed write, seek or close is kept and fails the encoder.
class CheckedFile {
  public:
    explicit CheckedFile(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~CheckedFile() {
        if (fd_ >= 0) close(fd_);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool Opened() const { return fd_ >= 0; }
    // The system's error number of the first failure; 0 while none.
    int Error() const { return error_; }

    void Close() {
        if (fd_ < 0) return;
        if (close(fd_) != 0) Record(errno);
        fd_ = -1;
    }

    static SF_VIRTUAL_IO Calls() { return {Length, Seek, Read, Write, Tell}; }

  private:
    void Record(int error) {
        if (error_ == 0) error_ = error;
    }
    static CheckedFile& Of(void* self) { return *static_cast<CheckedFile*>(self); }

    static sf_count_t Length(void* self) {
        struct stat info {};
        return fstat(Of(self).fd_, &info) == 0 ? sf_count_t(info.st_size) : -1;
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        const off_t at = lseek(Of(self).fd_, off_t(offset), whence);
        if (at < 0) Of(self).Record(errno);
        return sf_count_t(at);
    }
    static sf_count_t Tell(void* self) { return sf_count_t(lseek(Of(self).fd_, 0, SEEK_CUR)); }
    static sf_count_t Read(void* data, sf_count_t count, void* self) {
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t got =
                read(Of(self).fd_, static_cast<char*>(data) + done, size_t(count - done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += got;
        }
        return done;
    }
    static sf_count_t Write(const void* data, sf_count_t count, void* self) {
        CheckedFile& file = Of(self);
        sf_count_t done = 0;
        while (done < count && file.error_ == 0) {
            const ssize_t put =
                write(file.fd_, static_cast<const char*>(data) + done, size_t(count - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                file.Record(put < 0 ? errno : EIO);
            else
                done += put;
        }
        return done;
    }

    int fd_;
    int error_ = 0;
};

class SndfileEncoder final : public Encoder {
  public:
    SndfileEncoder(std::unique_ptr<CheckedFile> output, SNDFILE* file, const Format& input,
                   uint32_t fileRate, bool rawInt32)
        : output_(std::move(output)), file_(file), channels_(input.channels), rawInt32_(rawInt32) {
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
        output_->Close();
    }

    bool Failed() const noexcept override {
        std::lock_guard lock(mutex_);
        return failed_ || output_->Error() != 0;
    }
    int SystemError() const noexcept override {
        std::lock_guard lock(mutex_);
        return output_->Error();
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
        if (rawInt32_)
            WriteInt32(frames, count);
        else if (sf_writef_float(file_, frames, sf_count_t(count)) != sf_count_t(count))
            failed_ = true;
        if (output_->Error() != 0) failed_ = true;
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
    const std::unique_ptr<CheckedFile> output_;  // outlives file_, which writes through it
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
    auto output = std::make_unique<CheckedFile>(path);
    if (!output->Opened()) throw AudioError(BASS_ERROR_FILEOPEN, std::strerror(errno));
    SF_VIRTUAL_IO calls = CheckedFile::Calls();
    SNDFILE* file = sf_open_virtual(&calls, SFM_WRITE, &info, output.get());
    if (!file) throw AudioError(BASS_ERROR_FILEOPEN, sf_strerror(nullptr));
    // The encoder owns the file from here on, so a failure below closes it.
    const int subtype = shape.format & SF_FORMAT_SUBMASK;
    const int major = shape.format & SF_FORMAT_TYPEMASK;
    const bool rawInt32 =
        subtype == SF_FORMAT_PCM_32 && (major == SF_FORMAT_WAV || major == SF_FORMAT_RF64);
    auto encoder =
        std::make_shared<SndfileEncoder>(std::move(output), file, input, shape.rate, rawInt32);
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
