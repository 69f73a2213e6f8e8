// WMA (ASF) attributes and their pictures.
#include "app/export/tag_family.h"

#include <taglib/asffile.h>

namespace vm::tag_family {

// Leaves `out` untouched when the stream is not a valid ASF file, so Loaded keeps its value. The
// `false` given to the file object skips reading audio properties, which tags do not need.
void ReadWma(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    TagLib::ASF::File file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return;
    out.Loaded = true;
    AddFields(file.tag()->properties(), out);
    if (!withPictures || !file.tag()->contains("WM/Picture")) return;
    for (const auto& attribute : file.tag()->attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        // An attribute of this name need not hold a well-formed picture; those that do not parse
        // are passed over.
        if (picture.isValid())
            out.CoverArts.push_back({Utf8(picture.mimeType()), Utf8(picture.description()),
                                     ClampedPictureType(picture.type()), Bytes(picture.picture())});
    }
}

bool WriteWma(TagFileStream& stream, const TTags& tags) {
    TagLib::ASF::File file(&stream, false);
    if (!file.isValid()) return false;
    TagLib::ASF::Tag& tag = *file.tag();
    tag.setProperties(Properties(tags));
    // setProperties deals with text fields only, so old pictures are removed separately. This must
    // come before the loop, because addAttribute appends to what is there.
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

}  // namespace vm::tag_family
