// The Load command: decodes an audio file once per channel and copies each
// channel's float samples into a memory block of its own, replacing the
// session's document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/document/session.h"
#include "vorimend/outcome.h"
#include "vorimend/progress.h"

namespace vm {

// What the adapter shows after Load returned.
struct LoadOutcome {
    // False when the path named no file: then nothing changed, and the
    // selectors, status bar, view and picture stay as they are.
    bool started = false;
    Message message;  // the error box to show, if any
    // When the path names something other than a file ("is a folder", "is
    // not a regular file"); empty otherwise. The window's box says only that
    // no file exists there; a command line can say what the path is.
    std::string pathProblem;
    // The new entries of both channel selectors ("1", "2", ...) and the one
    // to select without firing change handlers (-1: none). After a failure
    // they list the channels finished before it, none selected.
    std::vector<std::string> channelEntries;
    int32_t selectedEntry = -1;
    std::string statusText;  // the repair count's new text; empty when untouched
    // The waveform view shows the whole file again: totalSamples samples of
    // one channel, zoom 1; the parameter labels are refreshed too.
    bool resetView = false;
    int64_t totalSamples = 0;
    bool clearPicture = false;  // the load failed after the old document was freed
};

// Loads the file at path into session.CurrentFile, reporting progress after
// every block copied and calling progress.Finished() once the work is over.
// Loading never services the message queue.
//
// An unexpected error (no memory for a channel, say) frees the new document
// and leaves the exception to the caller unchanged; the session then holds no
// document, DistortionIndex -1 and DistortionsFixedCount 0, and the adapter
// empties the selectors, shows DistortionsFixedText(0) and clears the picture.
//
// Only regular files (or links to them) are loaded: a folder, a FIFO or a
// device is never opened, so it can neither hang nor stream without end.
// Sources slower than LowestSampleRate are refused as undecodable.
LoadOutcome Load(const std::string& path, TSession& session, ProgressSink& progress);

// No recording is sampled this slowly; only a damaged or crafted header
// claims it, and saving such a "recording" would stretch seconds into hours.
inline constexpr uint32_t LowestSampleRate = 1000;

// A failed load's message for a command line: the box's text, or, for a path
// that names something other than a file, "Error: specified path " plus what
// it names.
std::string LoadFailureText(const LoadOutcome& outcome);

}  // namespace vm
