// Decoding streams over FFmpeg: any audio file becomes interleaved float
// frames at the stream's first decoded format, with a length that is exact
// (what Read delivers from the start, and what the ffmpeg tool decodes) and
// sample-exact seeking.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "factories.h"
#include "ffmpeg_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

namespace vmaudio {

namespace {

using ffmpeg::ByteSource;
using ffmpeg::Input;
using SourcePtr = std::shared_ptr<const ByteSource>;

// The most channels the converter handles.
constexpr int kMaxChannels = 64;

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Process-wide FFmpeg settings, made once before the first file opens.
// Damaged files must not flood the terminal, and nothing else in the process
// wants FFmpeg's messages either. A crafted chunk size (a WAV's LIST INFO
// entry, say) makes a demuxer allocate and clear what the size claims: no
// single allocation of an audio decoder needs more than this.
void SetUpFfmpeg() {
    constexpr size_t kMaxAllocation = 256u << 20;
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxAllocation);
    });
}

bool Is(std::string_view name, const char* what) {
    return name == what;
}

// Decoders without state across frames: a seek needs no run-up.
bool IsLossless(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_WAVPACK:
        case AV_CODEC_ID_TTA:
        case AV_CODEC_ID_ALAC:
            return true;
        default:
            return std::string_view(avcodec_get_name(id)).starts_with("pcm_");
    }
}

// How much a decoder must decode before a seek target so that its output
// there equals that of an uninterrupted decode.
int64_t SeekPreroll(const AVCodecParameters& par, uint32_t rate) {
    switch (par.codec_id) {
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
            return 4608;  // four frames of bit reservoir and filter bank
        case AV_CODEC_ID_AAC:
            return 2048;
        case AV_CODEC_ID_OPUS:
            return std::max<int64_t>(par.seek_preroll, 3840);
        case AV_CODEC_ID_VORBIS:
            // The timestamps of an Ogg file's last page are off by a few
            // thousand samples: anchor well before it.
            return 2 * int64_t(rate);
        default:
            return IsLossless(par.codec_id) ? 0 : 8192;
    }
}

// A frame format as the converter sees it. Unordered layouts get the default
// order for their channel count, so equal counts never cause remixing.
struct InputFormat {
    int sampleFormat = -1;
    int rate = 0;
    AVChannelLayout layout{};

    explicit InputFormat(const AVFrame& f) : sampleFormat(f.format), rate(f.sample_rate) {
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_copy(&layout, &f.ch_layout) < 0)
            av_channel_layout_default(&layout, f.ch_layout.nb_channels);
    }
    InputFormat() = default;
    InputFormat(const InputFormat&) = delete;
    InputFormat& operator=(InputFormat&& o) noexcept {
        std::swap(sampleFormat, o.sampleFormat);
        std::swap(rate, o.rate);
        std::swap(layout, o.layout);
        return *this;
    }
    ~InputFormat() { av_channel_layout_uninit(&layout); }
    bool operator==(const InputFormat& o) const {
        return sampleFormat == o.sampleFormat && rate == o.rate &&
               av_channel_layout_compare(&layout, &o.layout) == 0;
    }
};

// Demuxer, decoder and converter of one pass over a file. Opening decodes the
// first frame, which fixes the output format for the whole stream.
class Decoder {
  public:
    explicit Decoder(SourcePtr source);
    ~Decoder() { av_channel_layout_uninit(&outLayout_); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const Format& format() const { return format_; }
    const Input& input() const { return *input_; }
    const AVCodecParameters& codec() const { return *input_->stream()->codecpar; }
    bool formatChanged() const { return formatChanged_; }

    // Fills `frames` frames unless the data ends first.
    size_t Read(float* out, size_t frames);
    // Drops the next `frames` frames of output.
    void Skip(int64_t frames) { skip_ += frames; }
    // Positions on output frame `target` by timestamps. False when that cannot
    // be done exactly; the decoder is then in an undefined place.
    bool SeekTo(int64_t target);
    // Reads to the end; the number of frames that came.
    int64_t CountToEnd();

  private:
    bool NextFrame();
    bool TakeFrame();
    size_t Produce(float* out, size_t room);
    void Configure(InputFormat&& in);
    size_t ConvertInto(float* out, size_t room, const AVFrame* frame);
    void ConvertToPending(const AVFrame* frame);
    int64_t FrameTimestamp(const AVFrame& frame) const;
    void ResetOutput();

    std::unique_ptr<Input> input_;
    std::unique_ptr<AVCodecContext, CodecContextFree> codec_;
    std::unique_ptr<SwrContext, ResamplerFree> resampler_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    Format format_;
    AVChannelLayout outLayout_{};
    InputFormat firstInput_;
    InputFormat currentInput_;
    bool formatChanged_ = false;

    int64_t origin_ = AV_NOPTS_VALUE;  // timestamp of output frame 0, in frames
    int64_t preroll_ = 0;

    bool held_ = false;  // frame_ holds a decoded frame not yet converted
    bool demuxEnded_ = false;
    bool drained_ = false;
    bool ended_ = false;

    std::vector<float> pending_;  // converted frames that did not fit the caller's buffer
    size_t pendingPos_ = 0;
    size_t pendingEnd_ = 0;
    int64_t skip_ = 0;
};

Decoder::Decoder(SourcePtr source)
    : input_(std::make_unique<Input>(std::move(source))),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()) {
    if (!packet_ || !frame_) throw AudioError(BASS_ERROR_MEM);
    AVStream* stream = input_->stream();
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) throw AudioError(BASS_ERROR_CODEC, "no decoder for this codec");
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) throw AudioError(BASS_ERROR_MEM);
    if (avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0)
        throw AudioError(BASS_ERROR_FILEFORM);
    codec_->pkt_timebase = stream->time_base;
    // Let decoders that can (FLAC, WavPack, ALAC...) spread frames over two
    // threads: loading decodes one channel at a time, so a second core would
    // otherwise sit idle. Codecs without frame threading ignore this.
    codec_->thread_count = 2;
    codec_->thread_type = FF_THREAD_FRAME;
    if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
        throw AudioError(BASS_ERROR_CODEC, "cannot open the decoder");

    if (!NextFrame()) throw AudioError(BASS_ERROR_FILEFORM, "no decodable audio");
    held_ = true;
    const AVFrame& first = *frame_;
    if (first.sample_rate <= 0 || first.ch_layout.nb_channels <= 0 ||
        first.ch_layout.nb_channels > kMaxChannels)
        throw AudioError(BASS_ERROR_FILEFORM, "unusable audio format");
    format_.rate = uint32_t(first.sample_rate);
    format_.channels = uint32_t(first.ch_layout.nb_channels);
    firstInput_ = InputFormat(first);
    if (av_channel_layout_copy(&outLayout_, &firstInput_.layout) < 0)
        throw AudioError(BASS_ERROR_MEM);
    Configure(InputFormat(first));
    if (!resampler_) throw AudioError(BASS_ERROR_FILEFORM, "unusable sample format");
    origin_ = FrameTimestamp(first);
    preroll_ = SeekPreroll(*stream->codecpar, format_.rate);
}

int64_t Decoder::FrameTimestamp(const AVFrame& frame) const {
    if (frame.pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(frame.pts, input_->stream()->time_base, AVRational{1, int(format_.rate)});
}

// The next decoded frame into frame_. Packets that fail to decode are
// skipped, as the ffmpeg tool does.
bool Decoder::NextFrame() {
    constexpr int kMaxErrorsInARow = 1000;
    int errors = 0;
    for (;;) {
        int ret = avcodec_receive_frame(codec_.get(), frame_.get());
        if (ret == 0) {
            if (frame_->nb_samples > 0) return true;
            av_frame_unref(frame_.get());
            continue;
        }
        if (ret == AVERROR_EOF) return false;
        if (ret != AVERROR(EAGAIN)) {
            if (++errors > kMaxErrorsInARow) return false;
            continue;
        }
        if (demuxEnded_) return false;
        ret = av_read_frame(input_->format(), packet_.get());
        if (ret < 0) {
            demuxEnded_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == input_->stream()->index &&
            avcodec_send_packet(codec_.get(), packet_.get()) < 0 && ++errors > kMaxErrorsInARow)
            return false;
        av_packet_unref(packet_.get());
    }
}

bool Decoder::TakeFrame() {
    if (held_) {
        held_ = false;
        return true;
    }
    return NextFrame();
}

// A converter from this frame's format to the output format. A stream whose
// format changes midway (HE-AAC, chained Ogg) keeps its first format.
void Decoder::Configure(InputFormat&& in) {
    if (!(in == firstInput_)) formatChanged_ = true;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &outLayout_, AV_SAMPLE_FMT_FLT, int(format_.rate), &in.layout,
                            AVSampleFormat(in.sampleFormat), in.rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        resampler_.reset();
        currentInput_ = InputFormat();
        return;
    }
    resampler_.reset(swr);
    currentInput_ = std::move(in);
}

size_t Decoder::ConvertInto(float* out, size_t room, const AVFrame* frame) {
    auto* dst = reinterpret_cast<uint8_t*>(out);
    int n = frame
                ? swr_convert(resampler_.get(), &dst, int(room),
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples)
                : swr_convert(resampler_.get(), &dst, int(room), nullptr, 0);
    return n > 0 ? size_t(n) : 0;
}

// Appends the conversion of `frame` (nullptr: what the converter still holds)
// to the pending frames.
void Decoder::ConvertToPending(const AVFrame* frame) {
    if (!resampler_) return;
    int bound = swr_get_out_samples(resampler_.get(), frame ? frame->nb_samples : 0);
    if (bound <= 0) return;
    if (pendingPos_ == pendingEnd_) pendingPos_ = pendingEnd_ = 0;
    size_t need = (pendingEnd_ + size_t(bound)) * format_.channels;
    if (pending_.size() < need) pending_.resize(need);
    pendingEnd_ +=
        ConvertInto(pending_.data() + pendingEnd_ * format_.channels, size_t(bound), frame);
}

// Decodes and converts one frame: straight into `out` when it fits and
// nothing is to be dropped, else into the pending frames. Returns the frames
// written to `out`.
size_t Decoder::Produce(float* out, size_t room) {
    if (!TakeFrame()) {
        if (!drained_ && resampler_) ConvertToPending(nullptr);
        drained_ = true;
        ended_ = true;
        return 0;
    }
    if (InputFormat in(*frame_); !resampler_ || !(in == currentInput_)) {
        // A resampler still holds the end of the previous format.
        if (resampler_) ConvertToPending(nullptr);
        Configure(std::move(in));
    }
    if (!resampler_) return 0;
    int bound = swr_get_out_samples(resampler_.get(), frame_->nb_samples);
    if (pendingPos_ == pendingEnd_ && skip_ == 0 && bound > 0 && size_t(bound) <= room)
        return ConvertInto(out, room, frame_.get());
    ConvertToPending(frame_.get());
    return 0;
}

size_t Decoder::Read(float* out, size_t frames) {
    const size_t channels = format_.channels;
    size_t done = 0;
    while (done < frames) {
        if (pendingPos_ < pendingEnd_) {
            size_t available = pendingEnd_ - pendingPos_;
            if (skip_ > 0) {
                size_t drop = size_t(std::min<int64_t>(skip_, int64_t(available)));
                pendingPos_ += drop;
                skip_ -= int64_t(drop);
                continue;
            }
            size_t n = std::min(available, frames - done);
            std::memcpy(out + done * channels, pending_.data() + pendingPos_ * channels,
                        n * channels * sizeof(float));
            pendingPos_ += n;
            done += n;
            continue;
        }
        if (ended_) break;
        done += Produce(out + done * channels, frames - done);
    }
    return done;
}

int64_t Decoder::CountToEnd() {
    constexpr size_t kBlock = 8192;
    std::vector<float> scratch(kBlock * format_.channels);
    int64_t total = 0;
    for (;;) {
        size_t n = Read(scratch.data(), kBlock);
        total += int64_t(n);
        if (n < kBlock) return total;
    }
}

void Decoder::ResetOutput() {
    pendingPos_ = pendingEnd_ = 0;
    skip_ = 0;
    held_ = demuxEnded_ = drained_ = ended_ = false;
}

// Seeks the demuxer to before the target by the decoder's run-up, then
// anchors on the first frame's timestamp and drops up to the target. Where
// the demuxer lands too late (FLAC without a seek table near its end, say),
// tries again further back.
bool Decoder::SeekTo(int64_t target) {
    if (origin_ == AV_NOPTS_VALUE || formatChanged_ || target <= preroll_) return false;
    const AVRational outBase{1, int(format_.rate)};
    const AVStream* stream = input_->stream();
    int64_t back = preroll_;
    for (int attempt = 0; attempt < 5; ++attempt, back = std::max<int64_t>(4 * back, 8192)) {
        int64_t start = std::max<int64_t>(0, target - back);
        int64_t ts = av_rescale_q_rnd(origin_ + start, outBase, stream->time_base, AV_ROUND_DOWN);
        ResetOutput();
        if (av_seek_frame(input_->format(), stream->index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            if (start == 0) return false;
            continue;
        }
        avcodec_flush_buffers(codec_.get());
        int64_t at = AV_NOPTS_VALUE;
        while (NextFrame()) {
            at = FrameTimestamp(*frame_);
            if (at != AV_NOPTS_VALUE) break;
        }
        if (at == AV_NOPTS_VALUE || formatChanged_) return false;
        int64_t position = at - origin_;
        if (position < 0 || position > start) {
            if (start == 0) return false;
            continue;
        }
        held_ = true;
        skip_ = target - position;
        return true;
    }
    return false;
}

// Only these containers state a length their decoders are known to deliver
// exactly.
bool HeaderLengthIsExact(std::string_view demuxer, AVCodecID codec) {
    return (Is(demuxer, "flac") && codec == AV_CODEC_ID_FLAC) ||
           (Is(demuxer, "wv") && codec == AV_CODEC_ID_WAVPACK) ||
           (Is(demuxer, "tta") && codec == AV_CODEC_ID_TTA) ||
           (demuxer.starts_with("mov,") && codec == AV_CODEC_ID_ALAC) ||
           (Is(demuxer, "ogg") && (codec == AV_CODEC_ID_VORBIS || codec == AV_CODEC_ID_OPUS));
}

// PCM in a WAV file: the frames whole in the bytes after the data chunk start,
// up to what the header claims when the claim fits in the file. A streamed
// WAV (size 0 or 0xFFFFFFFF) has no claim; a truncated one claims too much.
int64_t PcmWavLength(const Decoder& decoder) {
    const Input& in = decoder.input();
    const AVCodecParameters& par = decoder.codec();
    if (!Is(in.demuxerName(), "wav") ||
        !std::string_view(avcodec_get_name(par.codec_id)).starts_with("pcm_"))
        return -1;
    int bits = av_get_exact_bits_per_sample(par.codec_id);
    int64_t frameBytes = int64_t(bits / 8) * decoder.format().channels;
    if (bits % 8 != 0 || frameBytes <= 0 || par.block_align != frameBytes ||
        par.ch_layout.nb_channels != int(decoder.format().channels) ||
        par.sample_rate != int(decoder.format().rate) || in.dataStart() < 0 ||
        uint64_t(in.dataStart()) > in.sourceSize())
        return -1;
    int64_t present = (int64_t(in.sourceSize()) - in.dataStart()) / frameBytes;
    int64_t claimed = in.headerDuration();
    return claimed > 0 && claimed <= present ? claimed : present;
}

// MP3 (and the other MPEG audio layers) by a pass over the packets alone:
// every packet decodes to its duration, less what the skip-samples side data
// (gapless start and end) tells the decoder to drop, applied as the decoder
// applies it.
int64_t MpegAudioLength(const SourcePtr& source, const Decoder& decoder) {
    AVCodecID id = decoder.codec().codec_id;
    if (!Is(decoder.input().demuxerName(), "mp3") ||
        (id != AV_CODEC_ID_MP3 && id != AV_CODEC_ID_MP2 && id != AV_CODEC_ID_MP1))
        return -1;
    Input in(source);
    if (in.stream()->codecpar->sample_rate != int(decoder.format().rate)) return -1;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) throw AudioError(BASS_ERROR_MEM);
    const AVRational outBase{1, int(decoder.format().rate)};
    int64_t total = 0;
    int64_t skip = 0;
    int firstLayout = -1;
    while (av_read_frame(in.format(), packet.get()) >= 0) {
        std::unique_ptr<AVPacket, decltype(&av_packet_unref)> unref(packet.get(), av_packet_unref);
        if (packet->stream_index != in.stream()->index) continue;
        if (packet->duration <= 0 || packet->size < 4) return -1;
        // MPEG version, layer and rate index: joined files of other rates
        // are resampled, which only a decode counts exactly.
        int layout = (packet->data[1] & 0x1E) << 8 | (packet->data[2] & 0x0C);
        if (firstLayout < 0) firstLayout = layout;
        if (layout != firstLayout) return -1;
        int64_t frames = av_rescale_q(packet->duration, in.stream()->time_base, outBase);
        int64_t padding = 0;
        size_t size = 0;
        if (const uint8_t* side =
                av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            side && size >= 10) {
            skip = AV_RL32(side);
            padding = AV_RL32(side + 4);
        }
        if (skip >= frames) {
            skip -= frames;
            continue;
        }
        frames -= skip;
        skip = 0;
        if (padding > 0 && padding <= frames) frames -= padding;
        total += frames;
    }
    return total;
}

// Lengths some headers state exactly, checked against the end of the file:
// seek a little before the stated end and count what is left. A truncated
// file fails the check.
int64_t CheckedHeaderLength(const SourcePtr& source, const Decoder& decoder) {
    const Input& in = decoder.input();
    const AVCodecParameters& par = decoder.codec();
    if (!HeaderLengthIsExact(in.demuxerName(), par.codec_id) ||
        par.sample_rate != int(decoder.format().rate) || in.stream()->duration <= 0)
        return -1;
    int64_t length = av_rescale_q(in.stream()->duration, in.stream()->time_base,
                                  AVRational{1, int(decoder.format().rate)});
    if (par.codec_id == AV_CODEC_ID_OPUS) length -= par.initial_padding;
    if (length <= 0) return -1;

    auto tail = std::make_unique<Decoder>(source);
    int64_t from = std::max<int64_t>(0, length - decoder.format().rate);
    if (!tail->SeekTo(from)) {
        tail = std::make_unique<Decoder>(source);
        tail->Skip(from);
    }
    int64_t rest = tail->CountToEnd();
    return rest == length - from && !tail->formatChanged() ? length : -1;
}

class FfmpegStream final : public KnownLengthStream {
  public:
    FfmpegStream(SourcePtr source, std::unique_ptr<Decoder> decoder, int64_t length,
                 bool timestampSeek, uint32_t flags)
        : KnownLengthStream(decoder->format(), flags, length,
                            avcodec_get_name(decoder->codec().codec_id)),
          source_(std::move(source)),
          decoder_(std::move(decoder)),
          timestampSeek_(timestampSeek) {}

    size_t Read(float* out, size_t frames) override {
        const size_t want = FramesBeforeEnd(frames);
        size_t got = decoder_->Read(out, want);
        // A damaged stretch decoded to less than its packets promised: the
        // length stays what was reported, the gap at the end stays silent.
        std::fill(out + got * format_.channels, out + want * format_.channels, 0.0f);
        position_ += int64_t(want);
        return want;
    }

    void Seek(int64_t frame) override {
        CheckSeek(frame);
        // Close ahead: decoding through is cheaper than a seek.
        if (frame >= position_ && frame - position_ <= int64_t(format_.rate)) {
            decoder_->Skip(frame - position_);
        } else if (!timestampSeek_ || !decoder_->SeekTo(frame)) {
            // From the very start, as a fresh open decodes it.
            decoder_ = std::make_unique<Decoder>(source_);
            decoder_->Skip(frame);
        }
        position_ = frame;
    }

  private:
    SourcePtr source_;
    std::unique_ptr<Decoder> decoder_;
    bool timestampSeek_;
};

ChannelPtr OpenStream(const SourcePtr& source, uint32_t flags) {
    SetUpFfmpeg();
    auto decoder = std::make_unique<Decoder>(source);
    int64_t length = PcmWavLength(*decoder);
    if (length >= 0) {
        if (ChannelPtr pcm =
                OpenPcmStream(source, decoder->format(), flags, decoder->codec().codec_id,
                              uint64_t(decoder->input().dataStart()), length))
            return pcm;
    }
    if (length < 0) length = MpegAudioLength(source, *decoder);
    if (length < 0) length = CheckedHeaderLength(source, *decoder);
    bool timestampSeek = true;
    if (length < 0) {
        // No trustworthy header: count by decoding through the very path Read
        // takes, then start over.
        length = decoder->CountToEnd();
        timestampSeek = !decoder->formatChanged();
        decoder = std::make_unique<Decoder>(source);
    }
    return std::make_shared<FfmpegStream>(source, std::move(decoder), length, timestampSeek, flags);
}

}  // namespace

ChannelPtr OpenFfmpegFile(const std::string& path, uint64_t offset, uint64_t length,
                          uint32_t flags) {
    return OpenStream(std::make_shared<const ByteSource>(path, offset, length), flags);
}

ChannelPtr OpenFfmpegMemory(const void* data, uint64_t size, uint32_t flags) {
    return OpenStream(std::make_shared<const ByteSource>(data, size), flags);
}

}  // namespace vmaudio
