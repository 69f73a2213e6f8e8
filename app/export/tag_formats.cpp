// Recognising a file's audio type by its content, and handing each tag
// format to the file of its family.
#include "app/export/tag_formats.h"

#include <algorithm>
#include <exception>

#include "app/export/tag_family.h"
#include "app/export/tag_stream.h"

namespace vm {

using TagLib::ByteVector;
using namespace tag_family;

namespace {

// Judges the byte that follows 0xFF. Only listed values pass, not every byte with the top bits
// set: 0xFB passes, 0xE0 does not. 0xFF itself fails, so a run of 0xFF bytes is not taken for a
// frame.
bool IsMpegSync(unsigned char second) {
    return second == 0xE3 || second == 0xF2 || second == 0xF3 || (second >= 0xF9 && second <= 0xFD);
}

}  // namespace

// Offsets count from the end of a leading ID3v2 tag, so a tagged FLAC file is still seen as FLAC.
// The signatures at fixed places come first and the frame search last, because a two-byte sync can
// turn up by chance inside the data of other formats.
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
    // An Ogg page header with one segment takes 27 + 1 = 28 bytes. The first FLAC packet then
    // starts with a single type byte at 28, which puts its "FLAC" at 29.
    if (at(0, "OggS")) return at(29, "FLAC") ? TContent::OggFlac : TContent::Ogg;
    // An MP4 box starts with a four-byte size, so the type of the first box is at offset 4.
    if (at(4, "ftyp") || at(12, "ftyp")) return TContent::Mp4;
    if (at(0, "MAC ") || at(0, "OFR ") || at(0, "MP+") || at(0, "MPC") || at(0, "wvpk"))
        return TContent::ApeFamily;
    const unsigned searched = std::min<unsigned>(head.size(), MpegSearchLength + 1);
    // Comparing i + 1 rather than subtracting from the unsigned count keeps an empty head from
    // wrapping around. With the full 1025 bytes the last pair looked at is 1023 and 1024.
    for (unsigned i = 0; i + 1 < searched; ++i)
        if (static_cast<unsigned char>(head[i]) == 0xFF &&
            IsMpegSync(static_cast<unsigned char>(head[i + 1])))
            return TContent::Mpeg;
    return TContent::Unknown;
}

// APEv2 and the ID3 formats are tried whatever the content, since such tags can be attached to
// many kinds of file. The MP4, Ogg and WAV readers run only on matching content; otherwise the
// result stays not loaded.
TTagFormat ReadTagFormat(TTagType type, const std::string& fileName, TContent content,
                         bool withPictures) {
    // Filled step by step by the reader, but dropped if it throws: the handler returns a fresh
    // value, so a half-read tag does not reach the caller.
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
                // FLAC in Ogg has a content type of its own and is not read here; the FLAC reader
                // is handed the content instead.
                if (content == TContent::Ogg) ReadOgg(stream, withPictures, out);
                break;
            case ttWAV:
                if (content == TContent::Riff || content == TContent::Rf64)
                    ReadWav(stream, content, out);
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

// There is no default case, so a compiler that checks enum switches can point out a new TContent
// value that has no writer yet.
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

// Chooses by name alone and opens nothing, so the writer it picks may still refuse the file.
TTagWriter WriterForExtension(const std::string& fileName) {
    struct Rule {
        const char* extension;
        TTagWriter writer;
    };
    // Extensions must be upper case and include the dot, as they are compared with upper-cased
    // text. The entries with None are needed: without them those names would fall through to
    // APEv2.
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
    // A dot before the last slash belongs to a directory. In "/music.old/track" the dot is at 6
    // and the slash at 10, so the extension is empty; "a.b.flac" gives ".FLAC".
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash)
            ? ""
            : Upper(fileName.substr(dot));
    for (const Rule& rule : Rules)
        if (extension == rule.extension) return rule.writer;
    // Also reached by names without an extension. WriteApe checks the signature itself and returns
    // false for content it does not list.
    return TTagWriter::APEv2;
}

// The writers change the file in place, so false does not mean that the file is as it was before.
bool WriteTags(TTagWriter writer, const std::string& fileName, TContent content,
               const TTags& tags) {
    // Stays false for None, which therefore reports failure.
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
        // The library's stream interface returns nothing from a write, so its save can report
        // success after a failed one. The stream's own flag has to be asked as well.
        return written && !stream.Failed();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vm
