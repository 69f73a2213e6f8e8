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
LoadOutcome Load(const std::string& path, TSession& session, ProgressSink& progress);

}  // namespace vm
