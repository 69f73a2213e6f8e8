// The tag set that Save copies from the input file into the file it wrote:
// every tag format found in the source is read on its own, the formats are
// merged by precedence into one list of text fields and one list of
// pictures, and the merged set is written in the tag formats that suit the
// target file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/export/save.h"

namespace vm {

enum TTagType {
    ttNone,
    ttAutomatic,
    ttAPEv2,
    ttFlac,
    ttID3v1,
    ttID3v2,
    ttMP4,
    ttOpusVorbis,
    ttWAV,
    ttWMA,
    ttMP4Xtra,
    ttLyrics2,
};

// Results of LoadFromFile and SaveToFile.
constexpr int32_t TagsSuccess = 0;
constexpr int32_t TagsNotWritten = 1;  // no tag format could be written into the file
constexpr int32_t TagsFileNotFound = 5;

// A text field under its format-independent name in upper case ("TITLE",
// "ARTIST", "TRACKNUMBER"…). A name may occur more than once: each is one
// value of a multi-valued field.
struct TTagField {
    std::string Name;
    std::string Value;
};

// An embedded picture; PictureType is the usual 0…20 scale (3 is the front
// cover, 0 "other").
struct TCoverArt {
    std::string MIMEType;
    std::string Description;
    int PictureType = 0;
    std::vector<uint8_t> Data;
};

// What one tag format held in the source.
struct TTagFormat {
    bool Loaded = false;
    std::vector<TTagField> Fields;
    std::vector<TCoverArt> CoverArts;
};

class TTags {
  public:
    // An empty set with the settings below.
    static TTags Create();

    // Clears the set and reads every tag format of the file, then merges
    // them. TagsSuccess, also when no tag was found; TagsFileNotFound when
    // the file does not exist.
    int32_t LoadFromFile(const std::string& fileName);

    // Writes Tags and CoverArts into the file in the tag formats its content
    // (or, failing that, its extension) calls for. Only ttAutomatic is
    // supported. TagsSuccess, TagsFileNotFound, or TagsNotWritten when no
    // format could be written.
    int32_t SaveToFile(const std::string& fileName, TTagType tagType);

    bool Loaded() const { return FLoaded; }
    const std::string& FileName() const { return FFileName; }
    // The format's own tag as found in the loaded file.
    const TTagFormat& Format(TTagType type) const;

    // The merged view.
    std::vector<TTagField> Tags;
    std::vector<TCoverArt> CoverArts;

    // Settings. Highest precedence first.
    std::array<TTagType, 9> TagLoadPriority = {ttFlac,  ttOpusVorbis, ttMP4, ttWAV, ttID3v2,
                                               ttAPEv2, ttID3v1,      ttWMA, ttNone};
    bool ParseCoverArts = true;
    // False: ID3v2.3 tags whose text is Latin-1 where it fits and UTF-16
    // otherwise (the widest-read form); true: ID3v2.4 with UTF-8 text.
    bool ID3v2WriteUTF8Text = false;
    // True: the target keeps its modification time after tags are written.
    bool PreserveFileDateTime = false;
    // Not settings here, because the tag library fixes them:
    // - field names are always written in upper case where a format names
    //   fields by text (Vorbis comments, APEv2 keys, ID3v2 TXXX and MP4
    //   free-form descriptions);
    // - padding: FLAC metadata gets at least 4096 bytes when it grows, ID3v2
    //   tags at least 1024, Ogg comments none; existing MP4 padding is
    //   reused where it fits;
    // - audio attributes are never read: tag transfer has no use for them.

  private:
    TTags() = default;
    void Merge();

    std::array<TTagFormat, ttLyrics2 + 1> FFormats;
    bool FLoaded = false;
    std::string FFileName;
};

// The tag step of Save: loads the input file's tags and writes them into the
// written file. False only when the written file could not take them.
class TTagsTransfer final : public TagTransfer {
  public:
    bool Transfer(const std::string& inputName, const std::string& writtenFile) override;
};

}  // namespace vm
