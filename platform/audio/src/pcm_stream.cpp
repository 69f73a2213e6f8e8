// Plain PCM in a WAV file, read straight from the file's bytes. FFmpeg's
// demuxer, decoder and converter hand over a few kilobytes at a time, and
// their allocations and copies per packet cost several times the reading
// itself; a picture of an hour-long recording reads every sample. Here the
// bytes come in positioned reads of many frames and are converted in one
// pass, to the very values FFmpeg's decoder and converter give: integers
// through a 32-bit integer scaled by 2^-31 (16-bit ones directly by 2^-15),
// floats as they are.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ffmpeg_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vmaudio {

namespace {

enum class PcmKind { S16, S24, S32, F32 };

// Bytes read in one go: many frames for every call into the kernel, and few
// enough to stay in cache until they are converted.
constexpr size_t kChunkBytes = 64 * 1024;

int32_t Le24(const uint8_t* p) {
    // Sign-extended through the top byte of a 32-bit word, as the decoder
    // widens it.
    const uint32_t word = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    int32_t value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Sixteen-bit samples are the common case and the conversion the larger
// part of reading them: eight at a time, exactly as one at a time.
void ConvertS16(const uint8_t* in, float* out, size_t samples) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    for (; i + 8 <= samples; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
#endif
    for (; i < samples; ++i) {
        int16_t v;
        std::memcpy(&v, in + 2 * i, sizeof v);
        out[i] = float(v) * (1.0f / 32768.0f);
    }
}

void Convert(PcmKind kind, const uint8_t* in, float* out, size_t samples) {
    switch (kind) {
        case PcmKind::S16:
            ConvertS16(in, out, samples);
            break;
        case PcmKind::S24:
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(Le24(in + 3 * i)) * (1.0f / 2147483648.0f);
            break;
        case PcmKind::S32:
            for (size_t i = 0; i < samples; ++i) {
                int32_t v;
                std::memcpy(&v, in + 4 * i, sizeof v);
                out[i] = float(v) * (1.0f / 2147483648.0f);
            }
            break;
        case PcmKind::F32:
            std::memcpy(out, in, samples * sizeof(float));
            break;
    }
}

class PcmStream final : public KnownLengthStream {
  public:
    PcmStream(std::shared_ptr<const ffmpeg::ByteSource> source, Format format, uint32_t flags,
              PcmKind kind, size_t sampleBytes, uint64_t dataStart, int64_t length,
              std::string codecName)
        : KnownLengthStream(format, flags, length, std::move(codecName)),
          source_(std::move(source)),
          kind_(kind),
          fileFrameBytes_(sampleBytes * format.channels),
          dataStart_(dataStart),
          chunk_(std::max(kChunkBytes / fileFrameBytes_, size_t(1)) * fileFrameBytes_) {}

    size_t Read(float* out, size_t frames) override {
        const size_t want = FramesBeforeEnd(frames);
        const size_t channels = format_.channels;
        size_t done = 0;
        while (done < want) {
            const int64_t frame = position_ + int64_t(done);
            if (frame < chunkFrame_ || frame >= chunkFrame_ + int64_t(chunkFrames_)) Fill(frame);
            // A file cut short after it was opened: as with a damaged stretch
            // of a decoded file, the length stays what was reported and the
            // missing end is silent.
            if (chunkFrames_ == 0) {
                std::fill(out + done * channels, out + want * channels, 0.0f);
                break;
            }
            const auto offset = size_t(frame - chunkFrame_);
            const size_t n = std::min(want - done, chunkFrames_ - offset);
            Convert(kind_, chunk_.data() + offset * fileFrameBytes_, out + done * channels,
                    n * channels);
            done += n;
        }
        position_ += int64_t(want);
        return want;
    }

    void Seek(int64_t frame) override {
        CheckSeek(frame);
        position_ = frame;
    }

  private:
    // Reads the chunk of whole frames that begins at `frame`; none at the
    // end of the data or on a read error.
    void Fill(int64_t frame) {
        const int64_t got = source_->ReadAt(dataStart_ + uint64_t(frame) * fileFrameBytes_,
                                            chunk_.data(), chunk_.size());
        chunkFrame_ = frame;
        chunkFrames_ = got > 0 ? size_t(got) / fileFrameBytes_ : 0;
    }

    std::shared_ptr<const ffmpeg::ByteSource> source_;
    PcmKind kind_;
    size_t fileFrameBytes_;
    uint64_t dataStart_;
    // Small reads (a spectrum's 256 frames, say) are served from the last
    // chunk read rather than each costing a call into the kernel.
    std::vector<uint8_t> chunk_;
    int64_t chunkFrame_ = 0;
    size_t chunkFrames_ = 0;
};

}  // namespace

ChannelPtr OpenPcmStream(std::shared_ptr<const ffmpeg::ByteSource> source, Format format,
                         uint32_t flags, AVCodecID codec, uint64_t dataStart, int64_t length) {
    PcmKind kind;
    size_t sampleBytes;
    switch (codec) {
        case AV_CODEC_ID_PCM_S16LE:
            kind = PcmKind::S16, sampleBytes = 2;
            break;
        case AV_CODEC_ID_PCM_S24LE:
            kind = PcmKind::S24, sampleBytes = 3;
            break;
        case AV_CODEC_ID_PCM_S32LE:
            kind = PcmKind::S32, sampleBytes = 4;
            break;
        case AV_CODEC_ID_PCM_F32LE:
            kind = PcmKind::F32, sampleBytes = 4;
            break;
        default:
            return nullptr;
    }
    return std::make_shared<PcmStream>(std::move(source), format, flags, kind, sampleBytes,
                                       dataStart, length, avcodec_get_name(codec));
}

}  // namespace vmaudio
