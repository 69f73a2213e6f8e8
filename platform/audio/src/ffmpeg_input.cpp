#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "channel.h"
#include "ffmpeg_stream.h"

namespace vmaudio::ffmpeg {

namespace {

// Container demuxers that hold audio and nothing but a file's own bytes. Left
// out on purpose: playlists and scripts (hls, dash, concat), image readers,
// raw video, and everything that may pull in other files or URLs.
constexpr const char* kAudioDemuxers =
    "wav,w64,aiff,caf,au,voc,mp3,aac,loas,ac3,eac3,dts,dtshd,truehd,mlp,flac,ogg,matroska,mov,asf,"
    "xwma,ape,mpc,mpc8,tta,tak,wv,shn,dsf,iff,amr,amrnb,amrwb,adx,oma,spdif";

constexpr int kIoBufferSize = 64 * 1024;

// 16-bit PCM in a WAV file may hide a compressed stream (DTS or AC-3 carried
// as PCM), so FFmpeg looks through its first 128 KiB for one with every
// demuxer it has: several milliseconds for each opening, where the rest of
// an opening takes a fraction of one. A picture opens the same file once to
// measure it and once more for each of its workers. Files the full look
// found plain are remembered while they stay unchanged, and opened again
// with a look at the first packet alone, which can only find what the full
// look would have found at its first step.
class PlainPcmFiles {
  public:
    using Identity = std::vector<uint64_t>;
    enum class Verdict { Plain, LookAndTell, Look };

    // Plain when the file is known to be plain; otherwise the caller looks
    // through it, and with LookAndTell then says what it found (Looked).
    // The workers of a picture open a new file at the same moment: while one
    // of them looks, the others wait for its verdict instead of each looking
    // beside it, which would take them all longer than the one look. A file
    // found not plain is looked through by every opening, and at once.
    Verdict KnownOrLook(const Identity& identity) {
        std::unique_lock lock(mutex_);
        looked_.wait(lock, [&] { return !Contains(looking_, identity); });
        if (Contains(plain_, identity)) return Verdict::Plain;
        if (Contains(notPlain_, identity)) return Verdict::Look;
        looking_.push_back(identity);
        return Verdict::LookAndTell;
    }

    void Looked(const Identity& identity, bool plain) {
        {
            std::lock_guard lock(mutex_);
            looking_.erase(std::find(looking_.begin(), looking_.end(), identity));
            std::vector<Identity>& files = plain ? plain_ : notPlain_;
            if (files.size() == kMostKnown) files.erase(files.begin());
            files.push_back(identity);
        }
        looked_.notify_all();
    }

  private:
    static bool Contains(const std::vector<Identity>& files, const Identity& identity) {
        return std::find(files.begin(), files.end(), identity) != files.end();
    }

    static constexpr size_t kMostKnown = 64;
    std::mutex mutex_;
    std::condition_variable looked_;
    std::vector<Identity> plain_;
    std::vector<Identity> notPlain_;
    std::vector<Identity> looking_;
};

PlainPcmFiles& KnownPlainPcm() {
    static PlainPcmFiles* files = new PlainPcmFiles;  // never destroyed: opens may outlive teardown
    return *files;
}

bool IsPlainPcm16Wav(const AVFormatContext& format) {
    return std::strcmp(format.iformat->name, "wav") == 0 && format.nb_streams == 1 &&
           format.streams[0]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE;
}

// Every file a demuxer asks for beyond the one we hand it is refused, whatever
// the whitelists would allow.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

ByteSource::ByteSource(const std::string& path, uint64_t offset, uint64_t length) : name_(path) {
    // Without O_NONBLOCK, opening a FIFO that took the file's place after the
    // caller looked would wait for a writer; only regular files are read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw AudioError(BASS_ERROR_FILEOPEN, "cannot open " + path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw AudioError(BASS_ERROR_FILEOPEN, "not a file: " + path);
    }
    uint64_t fileSize = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    begin_ = offset < fileSize ? offset : fileSize;
    uint64_t rest = fileSize - begin_;
    size_ = length != 0 && length < rest ? length : rest;
    identity_ = {uint64_t(st.st_dev),
                 uint64_t(st.st_ino),
                 fileSize,
                 uint64_t(st.st_mtim.tv_sec),
                 uint64_t(st.st_mtim.tv_nsec),
                 uint64_t(st.st_ctim.tv_sec),
                 uint64_t(st.st_ctim.tv_nsec),
                 begin_,
                 size_};
}

ByteSource::ByteSource(const void* data, uint64_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

ByteSource::~ByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t ByteSource::ReadAt(uint64_t pos, uint8_t* buf, size_t n) const {
    if (pos >= size_) return 0;
    if (n > size_ - pos) n = size_t(size_ - pos);
    if (data_) {
        std::memcpy(buf, data_ + pos, n);
        return int64_t(n);
    }
    for (;;) {
        ssize_t got = ::pread(fd_, buf, n, off_t(begin_ + pos));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

int Input::ReadPacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<Input*>(opaque);
    int64_t got = self->source_->ReadAt(self->pos_, buf, size_t(size));
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    self->pos_ += uint64_t(got);
    return int(got);
}

int64_t Input::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Input*>(opaque);
    const auto size = int64_t(self->source_->size());
    int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = int64_t(self->pos_) + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    self->pos_ = uint64_t(target);
    return target;
}

Input::Input(std::shared_ptr<const ByteSource> source) : source_(std::move(source)) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer) io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, ReadPacket, nullptr, Seek);
    if (!io_) {
        av_free(buffer);
        throw AudioError(BASS_ERROR_MEM);
    }
    format_ = avformat_alloc_context();
    if (!format_) {
        Close();
        throw AudioError(BASS_ERROR_MEM);
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = RefuseOpen;
    format_->format_whitelist = av_strdup(kAudioDemuxers);
    format_->protocol_whitelist = av_strdup(source_->isFile() ? "file" : "");
    if (!format_->format_whitelist || !format_->protocol_whitelist) {
        Close();
        throw AudioError(BASS_ERROR_MEM);
    }
    // On failure avformat_open_input frees the context (not our reader).
    int ret = avformat_open_input(&format_, source_->name().c_str(), nullptr, nullptr);
    if (ret < 0) {
        Close();
        throw AudioError(ret == AVERROR(ENOMEM) ? BASS_ERROR_MEM : BASS_ERROR_FILEFORM,
                         "not an audio container");
    }
    dataStart_ = avio_tell(io_);
    std::vector<int64_t> headerDurations;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        headerDurations.push_back(format_->streams[i]->duration);

    const bool plainPcm16 = source_->isFile() && IsPlainPcm16Wav(*format_);
    const PlainPcmFiles::Verdict verdict = plainPcm16
                                               ? KnownPlainPcm().KnownOrLook(source_->identity())
                                               : PlainPcmFiles::Verdict::Look;
    // The first packet and no more (the smallest size FFmpeg takes).
    if (verdict == PlainPcmFiles::Verdict::Plain) format_->probesize = 32;
    // Like the ffmpeg tool, go on when only some parameters stay unknown.
    avformat_find_stream_info(format_, nullptr);
    if (verdict == PlainPcmFiles::Verdict::LookAndTell)
        KnownPlainPcm().Looked(source_->identity(), IsPlainPcm16Wav(*format_));
    int best = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0) {
        Close();
        throw AudioError(BASS_ERROR_FILEFORM, "no audio stream");
    }
    stream_ = format_->streams[best];
    if (size_t(best) < headerDurations.size()) headerDuration_ = headerDurations[size_t(best)];
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (int(i) != best) format_->streams[i]->discard = AVDISCARD_ALL;
}

Input::~Input() {
    Close();
}

void Input::Close() {
    if (format_) avformat_close_input(&format_);
    if (io_) {
        // FFmpeg may have replaced the buffer we gave it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

}  // namespace vmaudio::ffmpeg
