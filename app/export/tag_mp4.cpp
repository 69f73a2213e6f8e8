// MP4 metadata atoms and their cover art.
#include "app/export/tag_family.h"

#include <taglib/mp4file.h>

namespace vm::tag_family {

namespace {

// A format without a known type gives an empty string, and the picture is still read.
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

// Ignores case and also accepts "image/jpg", which reads back as "image/jpeg". Any other type,
// such as "image/webp", is stored as Unknown with its data unchanged.
TagLib::MP4::CoverArt::Format Mp4Format(const std::string& mimeType) {
    const std::string type = Upper(mimeType);
    if (type == "IMAGE/PNG") return TagLib::MP4::CoverArt::PNG;
    if (type == "IMAGE/BMP") return TagLib::MP4::CoverArt::BMP;
    if (type == "IMAGE/GIF") return TagLib::MP4::CoverArt::GIF;
    if (type == "IMAGE/JPEG" || type == "IMAGE/JPG") return TagLib::MP4::CoverArt::JPEG;
    return TagLib::MP4::CoverArt::Unknown;
}

}  // namespace

// MP4 pictures carry no kind; they are taken as front covers.
void ReadMp4(TagFileStream& stream, bool withPictures, TTagFormat& out) {
    TagLib::MP4::File file(&stream, false);
    // A valid file can lack metadata, and it must then stay not loaded.
    if (!file.isValid() || !file.hasMP4Tag()) return;
    out.Loaded = true;
    AddFields(file.tag()->properties(), out);
    if (!withPictures || !file.tag()->contains("covr")) return;
    for (const auto& cover : file.tag()->item("covr").toCoverArtList())
        out.CoverArts.push_back({Mp4MimeType(cover.format()), "", FrontCover, Bytes(cover.data())});
}

bool WriteMp4(TagFileStream& stream, const TTags& tags) {
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid()) return false;
    TagLib::MP4::Tag& tag = *file.tag();
    tag.setProperties(Properties(tags));
    // Removed first and set again only when there are pictures, so an empty list clears the old
    // artwork.
    tag.removeItem("covr");
    TagLib::MP4::CoverArtList covers;
    // Only format and data fit into an MP4 cover. Descriptions and kinds are lost, so a back cover
    // reads back as a front cover.
    for (const TCoverArt& art : tags.CoverArts)
        covers.append(TagLib::MP4::CoverArt(Mp4Format(art.MIMEType), ToByteVector(art.Data)));
    if (!covers.isEmpty()) tag.setItem("covr", covers);
    return file.save();
}

}  // namespace vm::tag_family
