// The "Find skips" command: scans the selected channel for skips.
#pragma once

#include <string_view>

#include "app/detect/detect_outcome.h"
#include "app/document/session.h"
#include "app/settings/parameters.h"
#include "vorimend/progress.h"

namespace vm {

// Checks the two silence lengths first (a minimal length not below the
// maximal one is refused in an error box, and nothing changes), then empties
// the lists of all channels and scans the session's selected channel. Returns
// "N skips found on channel C." in an information box and "Index: 0/0" for
// the label. After an error there is no box; the lists stay emptied when the
// error came after the length check.
//
// The caption keeps the scan's last progress until the box was shown: the
// adapter calls progress.Finished() after showing the message, also when the
// outcome carries an error.
TDetectOutcome FindSkipsCommand(TSession& session, const IParameterControls& controls,
                                std::string_view decimalSeparator, ProgressSink& progress);

}  // namespace vm
