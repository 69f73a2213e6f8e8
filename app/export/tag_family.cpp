/*
 * Converts between the program's strings, bytes and field lists and the tag library's types, and
 * finds where the audio begins behind a leading ID3v2 tag. When a tag is read, AddFields turns a
 * property map into one field per value; when one is written, Properties goes the other way and
 * gathers fields whose upper-cased names match under one key, in their given order. AudioHead gets
 * its starting offset from Id3v2Length.
 */
#include "app/export/tag_family.h"

#include <algorithm>
#include <cctype>

#include <taglib/id3v2header.h>

namespace vm::tag_family {

using TagLib::ByteVector;

constexpr int MostPictureType = 20;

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

long Id3v2Length(TagFileStream& stream) {
    stream.seek(0);
    const ByteVector head = stream.readBlock(TagLib::ID3v2::Header::size());
    stream.seek(0);
    if (head.size() < TagLib::ID3v2::Header::size() || !head.startsWith("ID3")) return 0;
    return long(TagLib::ID3v2::Header(head).completeTagSize());
}

ByteVector AudioHead(TagFileStream& stream) {
    stream.seek(Id3v2Length(stream));
    // The extra byte lets a two-byte frame sync begin at offset 1023, with its second byte at
    // 1024.
    return stream.readBlock(MpegSearchLength + 1);
}

}  // namespace vm::tag_family
