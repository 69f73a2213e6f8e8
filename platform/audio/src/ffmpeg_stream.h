// FFmpeg-backed decoding in two halves: ffmpeg_input.cpp opens a container
// safely (our own byte reader, audio demuxers only, nothing else ever
// opened); ffmpeg_stream.cpp decodes it into float frames.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vmaudio::ffmpeg {

// The bytes of one audio file: a caller's memory block or a region of a file
// we opened ourselves. Reads are positional, so the several demuxers one
// channel opens over its life never disturb each other.
class ByteSource {
  public:
    // Throws AudioError(BASS_ERROR_FILEOPEN) when the file cannot be opened.
    ByteSource(const std::string& path, uint64_t offset, uint64_t length);
    ByteSource(const void* data, uint64_t size);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    uint64_t size() const { return size_; }
    // Up to `n` bytes from `pos`: the count, 0 at the end, -1 on a read error.
    int64_t ReadAt(uint64_t pos, uint8_t* buf, size_t n) const;
    // The file's name, a hint for format probing; empty for memory.
    const std::string& name() const { return name_; }
    bool isFile() const { return fd_ >= 0; }
    // What tells this region of this file, unchanged, from any other: the
    // file's device, inode, size and times of change, and the region. Empty
    // for memory.
    const std::vector<uint64_t>& identity() const { return identity_; }

  private:
    std::string name_;
    std::vector<uint64_t> identity_;
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    uint64_t begin_ = 0;
    uint64_t size_ = 0;
};

// One opened container with its best audio stream chosen and every other
// stream discarded (cover art arrives as a video stream).
class Input {
  public:
    // Throws AudioError: BASS_ERROR_FILEFORM when no audio demuxer accepts
    // the data or it holds no audio stream, BASS_ERROR_MEM.
    explicit Input(std::shared_ptr<const ByteSource> source);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    AVFormatContext* format() const { return format_; }
    AVStream* stream() const { return stream_; }
    const char* demuxerName() const { return format_->iformat->name; }
    // Byte position right after the container header: where a WAV's data
    // chunk begins.
    int64_t dataStart() const { return dataStart_; }
    // The stream's duration as the header states it, before FFmpeg estimates
    // anything from the bit rate; AV_NOPTS_VALUE when the header has none.
    int64_t headerDuration() const { return headerDuration_; }
    uint64_t sourceSize() const { return source_->size(); }

  private:
    static int ReadPacket(void* opaque, uint8_t* buf, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    void Close();

    std::shared_ptr<const ByteSource> source_;
    uint64_t pos_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    int64_t dataStart_ = 0;
    int64_t headerDuration_ = AV_NOPTS_VALUE;
};

}  // namespace vmaudio::ffmpeg

namespace vmaudio {

// A file's audio of a length known from the start: a read past the end
// delivers nothing, and where the data runs short the missing end is silent.
class KnownLengthStream : public Channel {
  public:
    int64_t LengthFrames() override { return length_; }
    int64_t PositionFrames() override { return position_; }
    bool Active() override { return position_ < length_; }
    std::string CodecName() const override { return codecName_; }

  protected:
    KnownLengthStream(Format format, uint32_t flags, int64_t length, std::string codecName)
        : Channel(format, flags), length_(length), codecName_(std::move(codecName)) {}
    // Of `frames` asked for, those before the end.
    size_t FramesBeforeEnd(size_t frames) const {
        return size_t(std::min<int64_t>(int64_t(frames), length_ - position_));
    }
    // Throws BASS_ERROR_POSITION unless 0 <= frame <= length.
    void CheckSeek(int64_t frame) const {
        if (frame < 0 || frame > length_) throw AudioError(BASS_ERROR_POSITION, "beyond the end");
    }

    const int64_t length_;
    int64_t position_ = 0;

  private:
    const std::string codecName_;
};

// pcm_stream.cpp: 16-, 24- or 32-bit integer or 32-bit float PCM lying in
// `source` from byte `dataStart` on, `length` frames of `format`, read
// without a decoder; nullptr for any other codec.
ChannelPtr OpenPcmStream(std::shared_ptr<const ffmpeg::ByteSource> source, Format format,
                         uint32_t flags, AVCodecID codec, uint64_t dataStart, int64_t length);

}  // namespace vmaudio
