// ID3v1 at the end of a file; ID3v2 at its start, or as a chunk of WAV and
// AIFF files.
#include "app/export/tag_family.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace vm::tag_family {

// Shared by the tag at the start of a file and the chunks of WAV and AIFF. Callers must first make
// sure that a tag exists, because Loaded is set even if it holds no fields.
void ReadId3v2Tag(const TagLib::ID3v2::Tag& tag, bool withPictures, TTagFormat& out) {
    out.Loaded = true;
    AddFields(tag.properties(), out);
    if (!withPictures) return;
    // The frame list holds base pointers, and a frame the library could not parse as a picture may
    // still carry this id; the cast skips it.
    for (const auto* frame : tag.frameList("APIC"))
        if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
            out.CoverArts.push_back({Utf8(picture->mimeType()), Utf8(picture->description()),
                                     ClampedPictureType(picture->type()),
                                     Bytes(picture->picture())});
}

void ReadId3v1(TagFileStream& stream, TTagFormat& out) {
    // A file of 100 bytes gives -28 and is left alone before any seek.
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
    // A tag at the start wins; the chunks of WAV and AIFF are looked at only without one.
    if (Id3v2Length(stream) > 0) {
        RawFile file(&stream);
        const TagLib::ID3v2::Tag tag(&file, 0, TagLib::ID3v2::FrameFactory::instance());
        ReadId3v2Tag(tag, withPictures, out);
    } else if (content == TContent::Riff || content == TContent::Rf64) {
        ReadWavId3v2(stream, content, withPictures, out);
    } else if (content == TContent::Aiff) {
        TagLib::RIFF::AIFF::File file(&stream, false);
        // The library hands out a tag object even when the file has no ID3v2 chunk, so testing the
        // pointer would not be enough.
        if (file.isValid() && file.hasID3v2Tag()) ReadId3v2Tag(*file.tag(), withPictures, out);
    }
}

// Must follow the same flag as the encoding in FillId3v2, since UTF-8 text exists only from
// ID3v2.4 on.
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
    // The property map does not carry pictures, so the old ones must be removed here or they would
    // pile up beside the new.
    tag.removeFrames("APIC");
    for (const TCoverArt& art : tags.CoverArts) {
        auto* frame = new Id3::AttachedPictureFrame;
        frame->setMimeType(FromUtf8(art.MIMEType));
        frame->setDescription(FromUtf8(art.Description));
        frame->setType(Id3::AttachedPictureFrame::Type(ClampedPictureType(art.PictureType)));
        frame->setPicture(ToByteVector(art.Data));
        // The tag takes ownership of the frame and deletes it.
        tag.addFrame(frame);
    }
    // Runs after setProperties, so such a frame goes even if the set's own fields created it.
    for (const char* id : {"SEFC", "SESC", "TLEN"}) tag.removeFrames(id);
    // Comes last so that the new text and picture frames get the encoding too. User text frames
    // derive from the text frame class and are caught by the first cast.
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

bool WriteMpeg(TagFileStream& stream, const TTags& tags) {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) return false;
    FillId3v2(*file.ID3v2Tag(true), tags);
    // Other tags in the file stay in place. DoNotDuplicate keeps the library from filling empty
    // ID3v2 fields from an ID3v1 tag, which would bring back values the set left out.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, Id3v2Version(tags),
                     TagLib::File::DoNotDuplicate);
}

bool WriteAiff(TagFileStream& stream, const TTags& tags) {
    TagLib::RIFF::AIFF::File file(&stream, false);
    if (!file.isValid()) return false;
    FillId3v2(*file.tag(), tags);
    return file.save(Id3v2Version(tags));
}

}  // namespace vm::tag_family
