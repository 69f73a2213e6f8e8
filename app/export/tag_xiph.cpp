// Vorbis comments and FLAC picture blocks, in native FLAC and in Ogg streams
// (FLAC, Vorbis, Opus, Speex).
#include "app/export/tag_family.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <optional>

namespace vm::tag_family {

namespace {

// Copies the picture into strings and a vector of its own, because the library's picture belongs
// to a file object that is gone once the reader returns.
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

// Tries one Ogg codec. False means the stream is not of that codec, and `out` is then unchanged,
// so the next codec can be tried with the same arguments.
template <class OggFile>
bool ReadOggAs(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    // An earlier attempt may have left the position anywhere in the stream.
    stream.seek(0);
    OggFile file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return false;
    ReadXiph(*file.tag(), withPictures, out);
    return true;
}

// The caller must hand the result to addPicture, of a comment or of a FLAC file, which takes
// ownership and deletes it later.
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

// Has three outcomes: no value when the stream is not of this codec and nothing was written,
// otherwise whether the save succeeded.
template <class OggFile>
std::optional<bool> WriteOggAs(TagFileStream& stream, const TTags& tags) {
    stream.seek(0);
    OggFile file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return std::nullopt;
    FillXiph(*file.tag(), tags);
    return file.save();
}

}  // namespace

void ReadFlac(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out) {
    if (content == TContent::Flac) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return;
        // Native FLAC keeps pictures in metadata blocks outside the comment, so a file with
        // pictures alone counts as tagged, even when the caller did not ask for pictures.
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

// The chain of || stops at the first codec that reads the stream; when none does, `out` stays as
// it was.
void ReadOgg(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    ReadOggAs<TagLib::Ogg::Vorbis::File>(stream, withPictures, out) ||
        ReadOggAs<TagLib::Ogg::Opus::File>(stream, withPictures, out) ||
        ReadOggAs<TagLib::Ogg::Speex::File>(stream, withPictures, out);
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
    // The argument `true` creates the comment when the file has none, so the pointer can be used
    // directly. Pictures go to the file's own blocks, not into the comment as in Ogg.
    file.xiphComment(true)->setProperties(Properties(tags));
    file.removePictures();
    for (const TCoverArt& art : tags.CoverArts) file.addPicture(NewFlacPicture(art));
    return file.save();
}

bool WriteOgg(TagFileStream& stream, const TTags& tags) {
    std::optional<bool> written = WriteOggAs<TagLib::Ogg::Vorbis::File>(stream, tags);
    // This tests whether there is a value, not whether it is true: a failed save of a recognised
    // codec ends the search and is returned as false.
    if (!written) written = WriteOggAs<TagLib::Ogg::Opus::File>(stream, tags);
    if (!written) written = WriteOggAs<TagLib::Ogg::Speex::File>(stream, tags);
    return written.value_or(false);
}

}  // namespace vm::tag_family
