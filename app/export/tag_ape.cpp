// APEv2 tags at the end of Monkey's Audio, Musepack and WavPack files, or of
// any file.
#include "app/export/tag_family.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/mpcfile.h>
#include <taglib/wavpackfile.h>

namespace vm::tag_family {

using TagLib::ByteVector;

namespace {

constexpr unsigned ApeFooterSize = 32;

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

}  // namespace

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

}  // namespace vm::tag_family
