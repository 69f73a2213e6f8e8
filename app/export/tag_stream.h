// A file stream for the tag library that notices failed writes. The
// library's own file stream drops write errors, so a full disk would leave a
// half-rewritten file that looks saved.
#pragma once

#include <string>

#include <taglib/tiostream.h>

namespace vm {

class TagFileStream final : public TagLib::IOStream {
  public:
    // Opens the file for reading, or for reading and writing.
    TagFileStream(const std::string& path, bool writable);
    ~TagFileStream() override;
    TagFileStream(const TagFileStream&) = delete;
    TagFileStream& operator=(const TagFileStream&) = delete;

    // True once any write, move or truncation fell short.
    bool Failed() const { return FFailed; }

    TagLib::FileName name() const override { return FPath.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return !FWritable; }
    bool isOpen() const override { return FFd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return FPosition; }
    long length() override;
    void truncate(long length) override;

  private:
    bool WriteAt(long offset, const char* data, size_t size);
    // Moves `count` bytes from `from` to `to`, overlapping or not.
    bool Move(long from, long to, long count);

    std::string FPath;
    int FFd = -1;
    bool FWritable = false;
    bool FFailed = false;
    long FPosition = 0;
};

}  // namespace vm
