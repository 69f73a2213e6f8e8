// What each tag family (a file per family) offers the dispatch in
// tag_formats.cpp, and the helpers the families share. Every reader fills
// `out` only from a tag it found; every writer answers false when the file
// could not take the set.
#pragma once

#include <taglib/id3v2tag.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/export/tag_formats.h"
#include "app/export/tag_stream.h"

namespace vm::tag_family {

// Where the MPEG frame search gives up.
constexpr unsigned MpegSearchLength = 1024;
constexpr long Id3v1Size = 128;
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

std::string Utf8(const TagLib::String& text);
TagLib::String FromUtf8(const std::string& text);
std::vector<uint8_t> Bytes(const TagLib::ByteVector& data);
TagLib::ByteVector ToByteVector(const std::vector<uint8_t>& data);
std::string Upper(std::string text);
// A picture kind on the usual 0…20 scale; anything else is 0, "other".
int ClampedPictureType(int type);
void AddFields(const TagLib::PropertyMap& properties, TTagFormat& out);
TagLib::PropertyMap Properties(const TTags& tags);

// The length of an ID3v2 tag at the start of the stream, 0 without one.
// Leaves the stream at its start, where the tag library's file classes
// expect it.
long Id3v2Length(TagFileStream& stream);
// The first bytes of the audio, after an ID3v2 tag at the start.
TagLib::ByteVector AudioHead(TagFileStream& stream);

// ID3v1 and ID3v2 (tag_id3.cpp): at the ends of any file, and the ID3v2
// chunks of WAV and AIFF.
void ReadId3v1(TagFileStream& stream, TTagFormat& out);
void ReadId3v2(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out);
void ReadId3v2Tag(const TagLib::ID3v2::Tag& tag, bool withPictures, TTagFormat& out);
void FillId3v2(TagLib::ID3v2::Tag& tag, const TTags& tags);
TagLib::ID3v2::Version Id3v2Version(const TTags& tags);
bool WriteMpeg(TagFileStream& stream, const TTags& tags);
bool WriteAiff(TagFileStream& stream, const TTags& tags);

// RIFF WAV chunks (tag_riff.cpp): INFO lists and the ID3v2 chunk, in WAV and
// RF64 files.
void ReadWav(TagFileStream& stream, TContent content, TTagFormat& out);
void ReadWavId3v2(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out);
bool WriteWav(TagFileStream& stream, TContent content, const TTags& tags);

// Vorbis comments and pictures in FLAC and Ogg (tag_xiph.cpp).
void ReadFlac(TagFileStream& stream, TContent content, bool withPictures, TTagFormat& out);
void ReadOgg(TagFileStream& stream, bool withPictures, TTagFormat& out);
bool WriteFlac(TagFileStream& stream, TContent content, const TTags& tags);
bool WriteOgg(TagFileStream& stream, const TTags& tags);

// MP4 atoms (tag_mp4.cpp).
void ReadMp4(TagFileStream& stream, bool withPictures, TTagFormat& out);
bool WriteMp4(TagFileStream& stream, const TTags& tags);

// APEv2 (tag_ape.cpp).
void ReadApe(TagFileStream& stream, bool withPictures, TTagFormat& out);
bool WriteApe(TagFileStream& stream, const TTags& tags);

// WMA attributes (tag_wma.cpp).
void ReadWma(TagFileStream& stream, bool withPictures, TTagFormat& out);
bool WriteWma(TagFileStream& stream, const TTags& tags);

}  // namespace vm::tag_family
