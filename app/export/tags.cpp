/*
 * Loads the tags of one file format by format, merges them into Tags and CoverArts, and writes the
 * merged set into another file. Loading fills FFormats first, and Merge then builds the public
 * lists from it. Saving uses only those lists, so changes made to them between the two calls are
 * what gets written. The kind of file is recognised from its content, with the extension as a
 * second choice when saving.
 */
#include "app/export/tags.h"

#include <strings.h>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "app/export/tag_formats.h"
#include "app/export/tag_stream.h"

namespace vm {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened, or whose recognition throws, counts as Unknown, so callers need no
// error path of their own.
TContent ContentOf(const std::string& fileName) {
    try {
        TagFileStream stream(fileName, false);
        return stream.isOpen() ? RecognizeContent(stream) : TContent::Unknown;
    } catch (const std::exception&) {
        return TContent::Unknown;
    }
}

}  // namespace

TTags TTags::Create() {
    return TTags();
}

const TTagFormat& TTags::Format(TTagType type) const {
    return FFormats.at(size_t(type));
}

int32_t TTags::LoadFromFile(const std::string& fileName) {
    // Everything is cleared before the file is looked for, so a missing file leaves an empty set
    // and not the previous file's tags.
    FFormats = {};
    Tags.clear();
    CoverArts.clear();
    FLoaded = false;
    FFileName.clear();
    std::error_code error;
    if (!fs::exists(fileName, error)) return TagsFileNotFound;

    const TContent content = ContentOf(fileName);
    for (const TTagType type : {ttAPEv2, ttFlac, ttID3v1, ttID3v2, ttMP4, ttOpusVorbis, ttWAV})
        FFormats[type] = ReadTagFormat(type, fileName, content, ParseCoverArts);
    // WMA attributes are looked for only in files that are nothing else.
    if (!FFormats[ttID3v2].Loaded && !FFormats[ttWAV].Loaded && content == TContent::Unknown)
        FFormats[ttWMA] = ReadTagFormat(ttWMA, fileName, content, ParseCoverArts);

    FFileName = fileName;
    FLoaded = std::any_of(FFormats.begin(), FFormats.end(),
                          [](const TTagFormat& format) { return format.Loaded; });
    Merge();
    return TagsSuccess;
}

// Applies the formats from the lowest precedence up: each replaces the
// fields it shares with what is there, and its pictures, if it has any,
// replace all earlier ones.
void TTags::Merge() {
    for (auto type = TagLoadPriority.rbegin(); type != TagLoadPriority.rend(); ++type) {
        if (*type == ttNone) continue;
        const TTagFormat& format = FFormats[*type];
        if (!format.Loaded) continue;
        // Old values go before the new ones are added, so values of one field never mix across
        // formats, while repeats within a format survive. If ID3v1 has TITLE and ARTIST and ID3v2
        // only TITLE, the result is ID3v2's TITLE with ID3v1's ARTIST.
        std::erase_if(Tags, [&](const TTagField& old) {
            return std::any_of(format.Fields.begin(), format.Fields.end(),
                               [&](const TTagField& field) {
                                   return strcasecmp(field.Name.c_str(), old.Name.c_str()) == 0;
                               });
        });
        Tags.insert(Tags.end(), format.Fields.begin(), format.Fields.end());
        if (!format.CoverArts.empty()) CoverArts = format.CoverArts;
    }
}

int32_t TTags::SaveToFile(const std::string& fileName, TTagType tagType) {
    std::error_code error;
    if (!fs::exists(fileName, error)) return TagsFileNotFound;
    if (tagType != ttAutomatic) return TagsNotWritten;
    const TContent content = ContentOf(fileName);
    const TTagWriter byContent = WriterForContent(content);
    if (byContent != TTagWriter::None && WriteTags(byContent, fileName, content, *this))
        return TagsSuccess;
    const TTagWriter byExtension = WriterForExtension(fileName);
    // A writer that has already failed by content is not tried again by extension.
    if (byExtension != TTagWriter::None && byExtension != byContent &&
        WriteTags(byExtension, fileName, content, *this))
        return TagsSuccess;
    return TagsNotWritten;
}

bool TTagsTransfer::Transfer(const std::string& inputName, const std::string& writtenFile) {
    TTags tags = TTags::Create();
    // The result is not needed: an input without tags gives an empty set, which is still written,
    // and success depends on the save alone.
    tags.LoadFromFile(inputName);
    return tags.SaveToFile(writtenFile, ttAutomatic) == TagsSuccess;
}

}  // namespace vm
