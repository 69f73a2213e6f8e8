/*
 * Gives the tag library random access to one regular file through a POSIX descriptor. The position
 * lives in FPosition, because reads and writes name their own offsets. insert rewrites the middle
 * of the file in place with Move, WriteAt and truncate, and removeBlock is an insert of nothing. A
 * failed write, move or truncation sets FFailed, which stays set, so it can be checked once after
 * a whole save.
 */
#include "app/export/tag_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vm {

namespace {

constexpr long MoveBlock = 1 << 20;

}  // namespace

TagFileStream::TagFileStream(const std::string& path, bool writable)
    : FPath(path), FWritable(writable) {
    FFd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    struct stat info {};
    // Only regular files: a directory or a device is nothing to tag.
    if (FFd >= 0 && (fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(FFd);
        FFd = -1;
    }
}

TagFileStream::~TagFileStream() {
    if (FFd >= 0) close(FFd);
}

TagLib::ByteVector TagFileStream::readBlock(unsigned long length) {
    if (FFd < 0 || length == 0) return {};
    // A position past the end leaves 0 bytes available, not a negative size. With 100 bytes in the
    // file and the position at 90, a request for 50 gives 10.
    const long available = std::max(0L, this->length() - FPosition);
    TagLib::ByteVector data(static_cast<unsigned int>(std::min<long>(long(length), available)), 0);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = pread(FFd, data.data() + done, data.size() - done, FPosition + done);
        // End of file and a read error both end the loop. What was read so far is kept and the
        // zero-filled rest cut off.
        if (got <= 0) break;
        done += size_t(got);
    }
    data.resize(static_cast<unsigned int>(done));
    FPosition += long(done);
    return data;
}

// Loops because pwrite may take only part of the data. FPosition is left to the callers.
bool TagFileStream::WriteAt(long offset, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(FFd, data + done, size - done, offset + long(done));
        if (put <= 0) {
            FFailed = true;
            return false;
        }
        done += size_t(put);
    }
    return true;
}

void TagFileStream::writeBlock(const TagLib::ByteVector& data) {
    if (FFd < 0 || !FWritable) {
        FFailed = true;
        return;
    }
    if (WriteAt(FPosition, data.data(), data.size())) FPosition += long(data.size());
}

bool TagFileStream::Move(long from, long to, long count) {
    if (from == to || count <= 0) return true;
    std::vector<char> block(size_t(std::min(count, MoveBlock)));
    // Copy from the far end first when moving toward it, so nothing is
    // overwritten before it has been read.
    const bool backward = to > from;
    for (long done = 0; done < count;) {
        const long size = std::min<long>(MoveBlock, count - done);
        // Moving 2.5 MiB toward the end copies from offsets 1.5, 0.5 and 0 MiB, the last block
        // being half size.
        const long offset = backward ? count - done - size : done;
        if (pread(FFd, block.data(), size_t(size), from + offset) != size) {
            FFailed = true;
            return false;
        }
        if (!WriteAt(to + offset, block.data(), size_t(size))) return false;
        done += size;
    }
    return true;
}

void TagFileStream::insert(const TagLib::ByteVector& data, unsigned long start,
                           unsigned long replace) {
    if (FFd < 0 || !FWritable) {
        FFailed = true;
        return;
    }
    const long oldLength = length();
    const long tailFrom = std::min(long(start + replace), oldLength);
    const long tailTo = long(start) + long(data.size());
    // The tail moves before the data is written, since longer data would overwrite its start.
    // Replacing 20 bytes at 10 with 50 in a 1000-byte file moves 970 bytes from 30 to 60.
    if (!Move(tailFrom, tailTo, oldLength - tailFrom)) return;
    if (!WriteAt(long(start), data.data(), data.size())) return;
    // Growth comes from writing past the old end; only shrinking needs a cut, once the tail is in
    // its new place.
    if (tailTo < tailFrom) truncate(oldLength - (tailFrom - tailTo));
    FPosition = tailTo;
}

void TagFileStream::removeBlock(unsigned long start, unsigned long length) {
    insert(TagLib::ByteVector(), start, length);
}

void TagFileStream::seek(long offset, Position p) {
    switch (p) {
        case Beginning:
            FPosition = offset;
            break;
        case Current:
            FPosition += offset;
            break;
        case End:
            FPosition = length() + offset;
            break;
    }
    FPosition = std::max(0L, FPosition);
}

long TagFileStream::length() {
    struct stat info {};
    if (FFd < 0 || fstat(FFd, &info) != 0) return 0;
    return long(info.st_size);
}

void TagFileStream::truncate(long length) {
    if (FFd < 0 || !FWritable || ftruncate(FFd, length) != 0) FFailed = true;
}

}  // namespace vm
