// The tags of WAV files: the RIFF INFO list and the ID3v2 chunk, in RIFF and
// in RF64 files.
#include "app/export/tag_family.h"

#include <taglib/infotag.h>
#include <taglib/wavfile.h>

namespace vm::tag_family {

using TagLib::ByteVector;

namespace {

// A chunk after an RF64 file's audio that is kept in memory while the tag
// chunks behind it are rewritten; larger ones are not ours to move.
constexpr long MostKeptChunk = 16L << 20;

ByteVector Chunk(const char* id, const ByteVector& data) {
    ByteVector chunk(id);
    chunk.append(ByteVector::fromUInt(data.size(), false));
    chunk.append(data);
    if (data.size() % 2 != 0) chunk.append('\0');
    return chunk;
}

bool IsTagChunk(TagFileStream& stream, const ByteVector& id, long offset) {
    if (id == "id3 " || id == "ID3 ") return true;
    if (id != "LIST") return false;
    stream.seek(offset + 8);
    return stream.readBlock(4) == "INFO";
}

// RF64 files are tagged here rather than by the tag library, which would
// write a 32-bit RIFF size over the RF64 marker and break files past 4 GiB.
// The tag chunks after the audio are replaced by new INFO and ID3v2 chunks
// (other chunks there are kept), and the 64-bit RIFF size in the "ds64"
// chunk is updated; the header stays RF64.
bool WriteRf64(TagFileStream& stream, const TTags& tags) {
    constexpr long Ds64RiffSize = 20, Ds64DataSize = 28, ChunksStart = 12;
    stream.seek(0);
    const ByteVector head = stream.readBlock(Ds64DataSize + 8);
    if (head.size() < Ds64DataSize + 8 || !head.startsWith("RF64") || !head.containsAt("WAVE", 8) ||
        !head.containsAt("ds64", ChunksStart))
        return false;
    const long dataSize = long(head.toLongLong(Ds64DataSize, false));
    const long length = stream.length();
    long tailStart = -1;
    ByteVector kept;
    for (long offset = ChunksStart; offset + 8 <= length;) {
        stream.seek(offset);
        const ByteVector header = stream.readBlock(8);
        const ByteVector id = header.mid(0, 4);
        long size = long(header.toUInt(4, false));
        if (id == "data" && tailStart < 0 && size == 0xFFFFFFFFL) size = dataSize;
        if (size < 0) return false;
        const long next = offset + 8 + size + size % 2;
        if (id == "data" && tailStart < 0) {
            tailStart = next;
        } else if (tailStart >= 0 && !IsTagChunk(stream, id, offset)) {
            if (next - offset > MostKeptChunk) return false;
            stream.seek(offset);
            kept.append(stream.readBlock(static_cast<unsigned long>(next - offset)));
        }
        offset = next;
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

void ReadWav(TagFileStream& stream, TTagFormat& out) {
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid() || !file.hasInfoTag()) return;
    out.Loaded = true;
    AddFields(file.InfoTag()->properties(), out);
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
