// The Save command: joins the document's channels again in a mixer, encodes
// the mix into the chosen format and, when asked, copies the input file's
// tags into the result.
#pragma once

#include <string>
#include <vector>

#include "app/document/session.h"
#include "app/export/output_name.h"
#include "vorimend/outcome.h"
#include "vorimend/progress.h"

namespace vm {

// Copies the tags of the input file into the freshly written file, before
// that file takes its final name. False when the tags could not be written:
// the save then fails and the older file of that name stays.
class TagTransfer {
  public:
    virtual ~TagTransfer() = default;
    virtual bool Transfer(const std::string& inputName, const std::string& writtenFile) = 0;
};

// Writes no tags; stands wherever tags are not transferred yet.
class NoTagTransfer final : public TagTransfer {
  public:
    bool Transfer(const std::string&, const std::string&) override { return true; }
};

struct SaveRequest {
    std::string inputName;   // the input name field: where tags come from
    std::string outputName;  // the output name field, as typed
    SaveFormat format = SaveFormat::WAV;
    bool transferTags = true;
};

struct SaveOutcome {
    Message message;         // the box to show
    bool saved = false;      // the file is complete under outputName
    std::string outputName;  // the name written, with the format's extension
    // Why the save failed, for the command line ("no space left on the
    // device"); empty when it did not fail or the cause is not known. The
    // window shows the message only.
    std::string reason;
};

// The message with its reason, for the command line: "Error while saving
// audio file. No space left on the device."
std::string MessageWithReason(const SaveOutcome& outcome);

// Refuses, before anything is loaded, outputs that could not be saved: a
// missing or unwritable folder, a name too long, a target that is not a
// regular file. Throws std::runtime_error naming the first and why.
void CheckSaveTargets(const std::vector<std::string>& outputNames);

// Saves the session's document. The audio is encoded into a temporary file
// beside the target, and that file replaces the target only when encoding
// (and the tags, if asked for) succeeded, so a failed save leaves an older
// file of that name as it was. Reports progress and services the message
// queue after every block; calls progress.Finished() once the work is over.
//
// Throws std::runtime_error("Error BASS_Mixer_ChannelSetMatrix()") when a
// channel cannot be routed; everything is released and the temporary file
// removed first. The document is never changed.
SaveOutcome Save(const TSession& session, const SaveRequest& request, TagTransfer& tags,
                 ProgressSink& progress);

}  // namespace vm
