#include "app/export/tag_formats.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include "app/export/tag_stream.h"

namespace vm {

namespace {

using TagLib::ByteVector;

// Where the MPEG frame search gives up.
constexpr unsigned MpegSearchLength = 1024;
constexpr unsigned ApeFooterSize = 32;
constexpr long Id3v1Size = 128;
// A chunk after an RF64 file's audio that is kept in memory while the tag
// chunks behind it are rewritten; larger ones are not ours to move.
constexpr long MostKeptChunk = 16L << 20;
constexpr int MostPictureType = 20;
constexpr int FrontCover = 3;
constexpr int BackCover = 4;

// A bare file over a stream, for the tag classes that read a tag at a known
// place in any kind of file (ID3v1, ID3v2, APEv2).
class RawFile final : public TagLib::File {
  public:
    explicit RawFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

std::string Utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

TagLib::String FromUtf8(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}

std::vector<uint8_t> Bytes(const ByteVector& data) {
    return std::vector<uint8_t>(data.begin(), data.end());
}

ByteVector ToByteVector(const std::vector<uint8_t>& data) {
    return ByteVector(reinterpret_cast<const char*>(data.data()),
                      static_cast<unsigned int>(data.size()));
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

int ClampedPictureType(int type) {
    return type >= 0 && type <= MostPictureType ? type : 0;
}

void AddFields(const TagLib::PropertyMap& properties, TTagFormat& out) {
    for (const auto& [name, values] : properties)
        for (const auto& value : values) out.Fields.push_back({Upper(Utf8(name)), Utf8(value)});
}

TagLib::PropertyMap Properties(const TTags& tags) {
    TagLib::PropertyMap properties;
    for (const TTagField& field : tags.Tags)
        properties[FromUtf8(Upper(field.Name))].append(FromUtf8(field.Value));
    return properties;
}

// The length of an ID3v2 tag at the start of the stream, 0 without one.
// Leaves the stream at its start, where the tag library's file classes
// expect it.
long Id3v2Length(TagFileStream& stream) {
    stream.seek(0);
    const ByteVector head = stream.readBlock(TagLib::ID3v2::Header::size());
    stream.seek(0);
    if (head.size() < TagLib::ID3v2::Header::size() || !head.startsWith("ID3")) return 0;
    return long(TagLib::ID3v2::Header(head).completeTagSize());
}

// The first bytes of the audio, after an ID3v2 tag at the start.
ByteVector AudioHead(TagFileStream& stream) {
    stream.seek(Id3v2Length(stream));
    return stream.readBlock(MpegSearchLength + 1);
}

bool IsMpegSync(unsigned char second) {
    return second == 0xE3 || second == 0xF2 || second == 0xF3 || (second >= 0xF9 && second <= 0xFD);
}

// ---- Reading ----

TCoverArt FlacCoverArt(const TagLib::FLAC::Picture& picture) {
    return {Utf8(picture.mimeType()), Utf8(picture.description()),
            ClampedPictureType(picture.type()), Bytes(picture.data())};
}

void ReadXiph(TagLib::Ogg::XiphComment& comment, bool withPictures, TTagFormat& out) {
    out.Loaded = true;
    AddFields(comment.properties(), out);
    if (withPictures)
        for (const auto* picture : comment.pictureList())
            out.CoverArts.push_back(FlacCoverArt(*picture));
}

void ReadId3v2Tag(const TagLib::ID3v2::Tag& tag, bool withPictures, TTagFormat& out) {
    out.Loaded = true;
    AddFields(tag.properties(), out);
    if (!withPictures) return;
    for (const auto* frame : tag.frameList("APIC"))
        if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
            out.CoverArts.push_back({Utf8(picture->mimeType()), Utf8(picture->description()),
                                     ClampedPictureType(picture->type()),
                                     Bytes(picture->picture())});
}

// APEv2 keeps a picture as a binary item "Cover Art (Kind)": a file name,
// a zero byte, then the image.
void ReadApe(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    const long length = stream.length();
    stream.seek(length - Id3v1Size);
    const bool id3v1 = length >= Id3v1Size && stream.readBlock(3) == "TAG";
    const long footer = length - (id3v1 ? Id3v1Size : 0) - long(ApeFooterSize);
    if (footer < 0) return;
    stream.seek(footer);
    if (stream.readBlock(8) != "APETAGEX") return;
    RawFile file(&stream);
    const TagLib::APE::Tag tag(&file, footer);
    out.Loaded = true;
    AddFields(tag.properties(), out);
    if (!withPictures) return;
    for (const auto& [key, item] : tag.itemListMap()) {
        const std::string name = Upper(Utf8(key));
        if (item.type() != TagLib::APE::Item::Binary || name.rfind("COVER ART", 0) != 0) continue;
        const ByteVector data = item.binaryData();
        const int end = data.find(ByteVector(1, '\0'));
        if (end < 0) continue;
        const int type = name.find("FRONT") != std::string::npos  ? FrontCover
                         : name.find("BACK") != std::string::npos ? BackCover
                                                                  : 0;
        out.CoverArts.push_back(
            {"", Utf8(TagLib::String(data.mid(0, unsigned(end)), TagLib::String::UTF8)), type,
             Bytes(data.mid(unsigned(end) + 1))});
    }
}

void ReadId3v1(TagFileStream& stream, TTagFormat& out) {
    const long offset = stream.length() - Id3v1Size;
    if (offset < 0) return;
    stream.seek(offset);
    if (stream.readBlock(3) != "TAG") return;
    RawFile file(&stream);
    const TagLib::ID3v1::Tag tag(&file, offset);
    out.Loaded = true;
    AddFields(tag.properties(), out);
}

void ReadId3v2(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out) {
    if (Id3v2Length(stream) > 0) {
        RawFile file(&stream);
        const TagLib::ID3v2::Tag tag(&file, 0, TagLib::ID3v2::FrameFactory::instance());
        ReadId3v2Tag(tag, withPictures, out);
    } else if (content == TContent::Riff) {
        TagLib::RIFF::WAV::File file(&stream, false);
        if (file.isValid() && file.hasID3v2Tag()) ReadId3v2Tag(*file.ID3v2Tag(), withPictures, out);
    } else if (content == TContent::Aiff) {
        TagLib::RIFF::AIFF::File file(&stream, false);
        if (file.isValid() && file.hasID3v2Tag()) ReadId3v2Tag(*file.tag(), withPictures, out);
    }
}

void ReadFlac(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out) {
    if (content == TContent::Flac) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return;
        out.Loaded = file.hasXiphComment() || !file.pictureList().isEmpty();
        if (file.hasXiphComment()) AddFields(file.xiphComment()->properties(), out);
        if (withPictures)
            for (const auto* picture : file.pictureList())
                out.CoverArts.push_back(FlacCoverArt(*picture));
    } else if (content == TContent::OggFlac) {
        TagLib::Ogg::FLAC::File file(&stream, false);
        if (file.isValid() && file.hasXiphComment()) ReadXiph(*file.tag(), withPictures, out);
    }
}

template <class OggFile>
bool ReadOggAs(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    stream.seek(0);
    OggFile file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return false;
    ReadXiph(*file.tag(), withPictures, out);
    return true;
}

void ReadOgg(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    ReadOggAs<TagLib::Ogg::Vorbis::File>(stream, withPictures, out) ||
        ReadOggAs<TagLib::Ogg::Opus::File>(stream, withPictures, out) ||
        ReadOggAs<TagLib::Ogg::Speex::File>(stream, withPictures, out);
}

std::string Mp4MimeType(TagLib::MP4::CoverArt::Format format) {
    switch (format) {
        case TagLib::MP4::CoverArt::JPEG:
            return "image/jpeg";
        case TagLib::MP4::CoverArt::PNG:
            return "image/png";
        case TagLib::MP4::CoverArt::BMP:
            return "image/bmp";
        case TagLib::MP4::CoverArt::GIF:
            return "image/gif";
        default:
            return "";
    }
}

// MP4 pictures carry no kind; they are taken as front covers.
void ReadMp4(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid() || !file.hasMP4Tag()) return;
    out.Loaded = true;
    AddFields(file.tag()->properties(), out);
    if (!withPictures || !file.tag()->contains("covr")) return;
    for (const auto& cover : file.tag()->item("covr").toCoverArtList())
        out.CoverArts.push_back({Mp4MimeType(cover.format()), "", FrontCover, Bytes(cover.data())});
}

void ReadWav(TagFileStream& stream, TTagFormat& out) {
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid() || !file.hasInfoTag()) return;
    out.Loaded = true;
    AddFields(file.InfoTag()->properties(), out);
}

void ReadWma(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    TagLib::ASF::File file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return;
    out.Loaded = true;
    AddFields(file.tag()->properties(), out);
    if (!withPictures || !file.tag()->contains("WM/Picture")) return;
    for (const auto& attribute : file.tag()->attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid())
            out.CoverArts.push_back({Utf8(picture.mimeType()), Utf8(picture.description()),
                                     ClampedPictureType(picture.type()), Bytes(picture.picture())});
    }
}

// ---- Writing ----

TagLib::FLAC::Picture* NewFlacPicture(const TCoverArt& art) {
    auto* picture = new TagLib::FLAC::Picture;
    picture->setMimeType(FromUtf8(art.MIMEType));
    picture->setDescription(FromUtf8(art.Description));
    picture->setType(TagLib::FLAC::Picture::Type(ClampedPictureType(art.PictureType)));
    picture->setData(ToByteVector(art.Data));
    return picture;
}

void FillXiph(TagLib::Ogg::XiphComment& comment, const TTags& tags) {
    comment.setProperties(Properties(tags));
    comment.removeAllPictures();
    for (const TCoverArt& art : tags.CoverArts) comment.addPicture(NewFlacPicture(art));
}

TagLib::ID3v2::Version Id3v2Version(const TTags& tags) {
    return tags.ID3v2WriteUTF8Text ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
}

// Fills an ID3v2 tag from the set. The frames that describe the old file's
// audio (its length, and its seek and event data) are dropped: they would
// be wrong for the new file. Text asks for Latin-1, which the tag library
// widens to UTF-16 (ID3v2.3) or UTF-8 (ID3v2.4) only where the text needs it.
void FillId3v2(TagLib::ID3v2::Tag& tag, const TTags& tags) {
    namespace Id3 = TagLib::ID3v2;
    const TagLib::String::Type encoding =
        tags.ID3v2WriteUTF8Text ? TagLib::String::UTF8 : TagLib::String::Latin1;
    tag.setProperties(Properties(tags));
    tag.removeFrames("APIC");
    for (const TCoverArt& art : tags.CoverArts) {
        auto* frame = new Id3::AttachedPictureFrame;
        frame->setMimeType(FromUtf8(art.MIMEType));
        frame->setDescription(FromUtf8(art.Description));
        frame->setType(Id3::AttachedPictureFrame::Type(ClampedPictureType(art.PictureType)));
        frame->setPicture(ToByteVector(art.Data));
        tag.addFrame(frame);
    }
    for (const char* id : {"SEFC", "SESC", "TLEN"}) tag.removeFrames(id);
    for (auto* frame : tag.frameList()) {
        if (auto* text = dynamic_cast<Id3::TextIdentificationFrame*>(frame))
            text->setTextEncoding(encoding);
        else if (auto* comment = dynamic_cast<Id3::CommentsFrame*>(frame))
            comment->setTextEncoding(encoding);
        else if (auto* lyrics = dynamic_cast<Id3::UnsynchronizedLyricsFrame*>(frame))
            lyrics->setTextEncoding(encoding);
        else if (auto* picture = dynamic_cast<Id3::AttachedPictureFrame*>(frame))
            picture->setTextEncoding(encoding);
    }
}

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

bool WriteWav(TagFileStream& stream, TContent content, const TTags& tags) {
    if (content == TContent::Rf64) return WriteRf64(stream, tags);
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid()) return false;
    FillId3v2(*file.ID3v2Tag(), tags);
    file.InfoTag()->setProperties(Properties(tags));
    return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers,
                     Id3v2Version(tags));
}

bool WriteMpeg(TagFileStream& stream, const TTags& tags) {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) return false;
    FillId3v2(*file.ID3v2Tag(true), tags);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, Id3v2Version(tags),
                     TagLib::File::DoNotDuplicate);
}

bool WriteAiff(TagFileStream& stream, const TTags& tags) {
    TagLib::RIFF::AIFF::File file(&stream, false);
    if (!file.isValid()) return false;
    FillId3v2(*file.tag(), tags);
    return file.save(Id3v2Version(tags));
}

// The FLAC reader of the tag library looks for its marker anywhere in the
// file, so only content recognised as FLAC is handed to it.
bool WriteFlac(TagFileStream& stream, TContent content, const TTags& tags) {
    if (content == TContent::OggFlac) {
        TagLib::Ogg::FLAC::File file(&stream, false);
        if (!file.isValid()) return false;
        FillXiph(*file.tag(), tags);
        return file.save();
    }
    if (content != TContent::Flac) return false;
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) return false;
    file.xiphComment(true)->setProperties(Properties(tags));
    file.removePictures();
    for (const TCoverArt& art : tags.CoverArts) file.addPicture(NewFlacPicture(art));
    return file.save();
}

template <class OggFile>
std::optional<bool> WriteOggAs(TagFileStream& stream, const TTags& tags) {
    stream.seek(0);
    OggFile file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return std::nullopt;
    FillXiph(*file.tag(), tags);
    return file.save();
}

bool WriteOgg(TagFileStream& stream, const TTags& tags) {
    std::optional<bool> written = WriteOggAs<TagLib::Ogg::Vorbis::File>(stream, tags);
    if (!written) written = WriteOggAs<TagLib::Ogg::Opus::File>(stream, tags);
    if (!written) written = WriteOggAs<TagLib::Ogg::Speex::File>(stream, tags);
    return written.value_or(false);
}

TagLib::MP4::CoverArt::Format Mp4Format(const std::string& mimeType) {
    const std::string type = Upper(mimeType);
    if (type == "IMAGE/PNG") return TagLib::MP4::CoverArt::PNG;
    if (type == "IMAGE/BMP") return TagLib::MP4::CoverArt::BMP;
    if (type == "IMAGE/GIF") return TagLib::MP4::CoverArt::GIF;
    if (type == "IMAGE/JPEG" || type == "IMAGE/JPG") return TagLib::MP4::CoverArt::JPEG;
    return TagLib::MP4::CoverArt::Unknown;
}

bool WriteMp4(TagFileStream& stream, const TTags& tags) {
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid()) return false;
    TagLib::MP4::Tag& tag = *file.tag();
    tag.setProperties(Properties(tags));
    tag.removeItem("covr");
    TagLib::MP4::CoverArtList covers;
    for (const TCoverArt& art : tags.CoverArts)
        covers.append(TagLib::MP4::CoverArt(Mp4Format(art.MIMEType), ToByteVector(art.Data)));
    if (!covers.isEmpty()) tag.setItem("covr", covers);
    return file.save();
}

void FillApe(TagLib::APE::Tag& tag, const TTags& tags) {
    tag.setProperties(Properties(tags));
    std::vector<TagLib::String> oldPictures;
    for (const auto& [key, item] : tag.itemListMap())
        if (Upper(Utf8(key)).rfind("COVER ART", 0) == 0) oldPictures.push_back(key);
    for (const auto& key : oldPictures) tag.removeItem(key);
    // One picture per kind: the item key names the kind.
    for (const TCoverArt& art : tags.CoverArts) {
        const char* key = art.PictureType == FrontCover  ? "Cover Art (Front)"
                          : art.PictureType == BackCover ? "Cover Art (Back)"
                                                         : "Cover Art (Other)";
        if (tag.itemListMap().contains(TagLib::String(key).upper())) continue;
        ByteVector data = TagLib::String(art.Description).data(TagLib::String::UTF8);
        data.append('\0');
        data.append(ToByteVector(art.Data));
        tag.setItem(key, TagLib::APE::Item(key, data, true));
    }
}

template <class ApeFile>
bool WriteApeAs(TagFileStream& stream, const TTags& tags) {
    ApeFile file(&stream, false);
    if (!file.isValid()) return false;
    FillApe(*file.APETag(true), tags);
    return file.save();
}

// The tag library writes APEv2 only into the formats it knows (not into
// OptimFROG files).
bool WriteApe(TagFileStream& stream, const TTags& tags) {
    const ByteVector head = AudioHead(stream);
    stream.seek(0);
    if (head.startsWith("MAC ")) return WriteApeAs<TagLib::APE::File>(stream, tags);
    if (head.startsWith("MP+") || head.startsWith("MPCK"))
        return WriteApeAs<TagLib::MPC::File>(stream, tags);
    if (head.startsWith("wvpk")) return WriteApeAs<TagLib::WavPack::File>(stream, tags);
    return false;
}

bool WriteWma(TagFileStream& stream, const TTags& tags) {
    TagLib::ASF::File file(&stream, false);
    if (!file.isValid()) return false;
    TagLib::ASF::Tag& tag = *file.tag();
    tag.setProperties(Properties(tags));
    tag.removeItem("WM/Picture");
    for (const TCoverArt& art : tags.CoverArts) {
        TagLib::ASF::Picture picture;
        picture.setMimeType(FromUtf8(art.MIMEType));
        picture.setDescription(FromUtf8(art.Description));
        picture.setType(TagLib::ASF::Picture::Type(ClampedPictureType(art.PictureType)));
        picture.setPicture(ToByteVector(art.Data));
        tag.addAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
    }
    return file.save();
}

}  // namespace

TContent RecognizeContent(TagFileStream& stream) {
    const ByteVector head = AudioHead(stream);
    const auto at = [&](unsigned offset, const char* signature) {
        return head.containsAt(ByteVector(signature), offset);
    };
    if (at(0, "RIFF")) return TContent::Riff;
    if (at(0, "RF64")) return TContent::Rf64;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return TContent::Aiff;
    if (at(0, "DSD ") || (at(0, "FRM8") && at(12, "DSD "))) return TContent::Dsd;
    if (at(0, "fLaC")) return TContent::Flac;
    if (at(0, "OggS")) return at(29, "FLAC") ? TContent::OggFlac : TContent::Ogg;
    if (at(4, "ftyp") || at(12, "ftyp")) return TContent::Mp4;
    if (at(0, "MAC ") || at(0, "OFR ") || at(0, "MP+") || at(0, "MPC") || at(0, "wvpk"))
        return TContent::ApeFamily;
    const unsigned searched = std::min<unsigned>(head.size(), MpegSearchLength + 1);
    for (unsigned i = 0; i + 1 < searched; ++i)
        if (static_cast<unsigned char>(head[i]) == 0xFF &&
            IsMpegSync(static_cast<unsigned char>(head[i + 1])))
            return TContent::Mpeg;
    return TContent::Unknown;
}

TTagFormat ReadTagFormat(TTagType type, const std::string& fileName, TContent content,
                         bool withPictures) {
    TTagFormat out;
    try {
        TagFileStream stream(fileName, false);
        if (!stream.isOpen()) return out;
        switch (type) {
            case ttAPEv2:
                ReadApe(stream, withPictures, out);
                break;
            case ttFlac:
                ReadFlac(stream, content, withPictures, out);
                break;
            case ttID3v1:
                ReadId3v1(stream, out);
                break;
            case ttID3v2:
                ReadId3v2(stream, content, withPictures, out);
                break;
            case ttMP4:
                if (content == TContent::Mp4) ReadMp4(stream, withPictures, out);
                break;
            case ttOpusVorbis:
                if (content == TContent::Ogg) ReadOgg(stream, withPictures, out);
                break;
            case ttWAV:
                if (content == TContent::Riff) ReadWav(stream, out);
                break;
            case ttWMA:
                ReadWma(stream, withPictures, out);
                break;
            default:
                break;
        }
    } catch (const std::exception&) {
        // A damaged tag of one format must not cost the others.
        return {};
    }
    return out;
}

TTagWriter WriterForContent(TContent content) {
    switch (content) {
        case TContent::Riff:
        case TContent::Rf64:
            return TTagWriter::WavChunks;
        case TContent::Mpeg:
            return TTagWriter::Id3v2;
        case TContent::Aiff:
            return TTagWriter::AiffId3v2;
        case TContent::Flac:
        case TContent::OggFlac:
            return TTagWriter::Flac;
        case TContent::Ogg:
            return TTagWriter::Ogg;
        case TContent::Mp4:
            return TTagWriter::Mp4;
        case TContent::ApeFamily:
            return TTagWriter::APEv2;
        // The tag library cannot write into DSD files; an ID3v2 tag put at
        // their start would break them.
        case TContent::Dsd:
        case TContent::Unknown:
            break;
    }
    return TTagWriter::None;
}

TTagWriter WriterForExtension(const std::string& fileName) {
    struct Rule {
        const char* extension;
        TTagWriter writer;
    };
    static constexpr Rule Rules[] = {
        {".WAV", TTagWriter::WavChunks},  {".WAVE", TTagWriter::WavChunks},
        {".RF64", TTagWriter::WavChunks}, {".BWF", TTagWriter::WavChunks},
        {".APE", TTagWriter::APEv2},      {".MPC", TTagWriter::APEv2},
        {".WV", TTagWriter::APEv2},       {".OFR", TTagWriter::APEv2},
        {".MP4", TTagWriter::Mp4},        {".M4A", TTagWriter::Mp4},
        {".M4B", TTagWriter::Mp4},        {".ALAC", TTagWriter::Mp4},
        {".WMA", TTagWriter::Wma},        {".WMV", TTagWriter::Wma},
        {".ASF", TTagWriter::Wma},        {".FLAC", TTagWriter::Flac},
        {".FLA", TTagWriter::Flac},       {".FLC", TTagWriter::Flac},
        {".OGA", TTagWriter::Flac},       {".OGG", TTagWriter::Ogg},
        {".OPUS", TTagWriter::Ogg},       {".OGV", TTagWriter::Ogg},
        {".MPG", TTagWriter::Id3v2},      {".MP1", TTagWriter::Id3v2},
        {".MP2", TTagWriter::Id3v2},      {".MP3", TTagWriter::Id3v2},
        {".MPA", TTagWriter::Id3v2},      {".AIFF", TTagWriter::AiffId3v2},
        {".AIF", TTagWriter::AiffId3v2},  {".AIFC", TTagWriter::AiffId3v2},
        {".AFC", TTagWriter::AiffId3v2},  {".DSF", TTagWriter::None},
        {".DFF", TTagWriter::None},
    };
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash)
            ? ""
            : Upper(fileName.substr(dot));
    for (const Rule& rule : Rules)
        if (extension == rule.extension) return rule.writer;
    return TTagWriter::APEv2;
}

bool WriteTags(TTagWriter writer, const std::string& fileName, TContent content,
               const TTags& tags) {
    bool written = false;
    try {
        TagFileStream stream(fileName, true);
        if (!stream.isOpen()) return false;
        switch (writer) {
            case TTagWriter::WavChunks:
                written = WriteWav(stream, content, tags);
                break;
            case TTagWriter::Id3v2:
                written = WriteMpeg(stream, tags);
                break;
            case TTagWriter::AiffId3v2:
                written = WriteAiff(stream, tags);
                break;
            case TTagWriter::Flac:
                written = WriteFlac(stream, content, tags);
                break;
            case TTagWriter::Ogg:
                written = WriteOgg(stream, tags);
                break;
            case TTagWriter::Mp4:
                written = WriteMp4(stream, tags);
                break;
            case TTagWriter::APEv2:
                written = WriteApe(stream, tags);
                break;
            case TTagWriter::Wma:
                written = WriteWma(stream, tags);
                break;
            case TTagWriter::None:
                break;
        }
        return written && !stream.Failed();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vm
