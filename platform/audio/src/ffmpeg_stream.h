// FFmpeg-backed decoding in two halves: ffmpeg_input.cpp opens a container
// safely (our own byte reader, audio demuxers only, nothing else ever
// opened); ffmpeg_stream.cpp decodes it into float frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  private:
    std::string name_;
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
