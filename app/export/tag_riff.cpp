// The tags of WAV files: the RIFF INFO list and the ID3v2 chunk, in RIFF and
// in RF64 files.
#include "app/export/tag_family.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

#include <optional>
#include <vector>

namespace vm::tag_family {

using TagLib::ByteVector;

namespace {

// A chunk after an RF64 file's audio that is kept in memory while the tag
// chunks behind it are rewritten; larger ones are not ours to move.
constexpr long MostKeptChunk = 16L << 20;
constexpr long Ds64RiffSize = 20, Ds64DataSize = 28, ChunksStart = 12;

struct RiffChunk {
    ByteVector id;
    long offset;  // of the chunk's header
    long size;    // of its content
    long next;    // where the next chunk starts
};

// The chunks of an RF64 file, the audio chunk's size taken from "ds64";
// nothing when the file is no RF64 WAVE file. The tag library reads RF64
// with the 32-bit sizes of RIFF and loses its way at the audio chunk, whose
// size there is 0xFFFFFFFF.
std::optional<std::vector<RiffChunk>> Rf64Chunks(TagFileStream& stream) {
    stream.seek(0);
    const ByteVector head = stream.readBlock(Ds64DataSize + 8);
    if (head.size() < Ds64DataSize + 8 || !head.startsWith("RF64") || !head.containsAt("WAVE", 8) ||
        !head.containsAt("ds64", ChunksStart))
        return std::nullopt;
    const long dataSize = long(head.toLongLong(Ds64DataSize, false));
    const long length = stream.length();
    std::vector<RiffChunk> chunks;
    bool audioSeen = false;
    for (long offset = ChunksStart; offset + 8 <= length;) {
        stream.seek(offset);
        const ByteVector header = stream.readBlock(8);
        RiffChunk chunk{header.mid(0, 4), offset, long(header.toUInt(4, false)), 0};
        if (chunk.id == "data" && !audioSeen && chunk.size == 0xFFFFFFFFL) chunk.size = dataSize;
        if (chunk.size < 0) return std::nullopt;
        audioSeen = audioSeen || chunk.id == "data";
        chunk.next = offset + 8 + chunk.size + chunk.size % 2;
        chunks.push_back(chunk);
        offset = chunk.next;
    }
    return chunks;
}

bool IsId3Chunk(const RiffChunk& chunk) {
    return chunk.id == "id3 " || chunk.id == "ID3 ";
}

bool IsInfoList(TagFileStream& stream, const RiffChunk& chunk) {
    if (chunk.id != "LIST") return false;
    stream.seek(chunk.offset + 8);
    return stream.readBlock(4) == "INFO";
}

// The content of the first chunk of an RF64 file that `wanted` accepts and
// that the file holds whole, with the stream at its start.
template <class Wanted>
std::optional<RiffChunk> FindRf64Chunk(TagFileStream& stream, Wanted wanted) {
    const long length = stream.length();
    for (const RiffChunk& chunk : Rf64Chunks(stream).value_or(std::vector<RiffChunk>())) {
        if (chunk.offset + 8 + chunk.size > length || !wanted(chunk)) continue;
        stream.seek(chunk.offset + 8);
        return chunk;
    }
    return std::nullopt;
}

ByteVector Chunk(const char* id, const ByteVector& data) {
    ByteVector chunk(id);
    chunk.append(ByteVector::fromUInt(data.size(), false));
    chunk.append(data);
    if (data.size() % 2 != 0) chunk.append('\0');
    return chunk;
}

// RF64 files are tagged here rather than by the tag library, which would
// write a 32-bit RIFF size over the RF64 marker and break files past 4 GiB.
// The tag chunks after the audio are replaced by new INFO and ID3v2 chunks
// (other chunks there are kept), and the 64-bit RIFF size in the "ds64"
// chunk is updated; the header stays RF64.
bool WriteRf64(TagFileStream& stream, const TTags& tags) {
    const auto chunks = Rf64Chunks(stream);
    if (!chunks) return false;
    long tailStart = -1;
    ByteVector kept;
    for (const RiffChunk& chunk : *chunks) {
        if (chunk.id == "data" && tailStart < 0) {
            tailStart = chunk.next;
        } else if (tailStart >= 0 && !IsId3Chunk(chunk) && !IsInfoList(stream, chunk)) {
            if (chunk.next - chunk.offset > MostKeptChunk) return false;
            stream.seek(chunk.offset);
            kept.append(stream.readBlock(static_cast<unsigned long>(chunk.next - chunk.offset)));
        }
    }
    if (tailStart < 0) return false;

    ByteVector tail = kept;
    TagLib::RIFF::Info::Tag info;
    info.setProperties(Properties(tags));
    if (!info.isEmpty()) tail.append(Chunk("LIST", info.render()));
    TagLib::ID3v2::Tag id3v2;
    FillId3v2(id3v2, tags);
    if (!id3v2.isEmpty()) tail.append(Chunk("id3 ", id3v2.render(Id3v2Version(tags))));
    // Truncating first also zero-fills a pad byte that the audio lacked.
    stream.truncate(tailStart);
    stream.seek(tailStart);
    stream.writeBlock(tail);
    stream.seek(Ds64RiffSize);
    stream.writeBlock(ByteVector::fromLongLong(tailStart + long(tail.size()) - 8, false));
    return !stream.Failed();
}

}  // namespace

void ReadWav(TagFileStream& stream, TContent content, TTagFormat& out) {
    if (content == TContent::Rf64) {
        const auto list = FindRf64Chunk(
            stream, [&](const RiffChunk& chunk) { return IsInfoList(stream, chunk); });
        if (!list) return;
        const TagLib::RIFF::Info::Tag info(
            stream.readBlock(static_cast<unsigned long>(list->size)));
        out.Loaded = true;
        AddFields(info.properties(), out);
        return;
    }
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid() || !file.hasInfoTag()) return;
    out.Loaded = true;
    AddFields(file.InfoTag()->properties(), out);
}

void ReadWavId3v2(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out) {
    if (content == TContent::Rf64) {
        const auto chunk = FindRf64Chunk(stream, IsId3Chunk);
        if (!chunk || stream.readBlock(3) != "ID3") return;
        RawFile file(&stream);
        const TagLib::ID3v2::Tag tag(&file, chunk->offset + 8,
                                     TagLib::ID3v2::FrameFactory::instance());
        ReadId3v2Tag(tag, withPictures, out);
        return;
    }
    TagLib::RIFF::WAV::File file(&stream, false);
    if (file.isValid() && file.hasID3v2Tag()) ReadId3v2Tag(*file.ID3v2Tag(), withPictures, out);
}

bool WriteWav(TagFileStream& stream, TContent content, const TTags& tags) {
    if (content == TContent::Rf64) return WriteRf64(stream, tags);
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid()) return false;
    FillId3v2(*file.ID3v2Tag(), tags);
    file.InfoTag()->setProperties(Properties(tags));
    return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers,
                     Id3v2Version(tags));
}

}  // namespace vm::tag_family
