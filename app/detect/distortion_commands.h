// The "Find distortions" and "Run auto calibration" commands. Both read the
// scanner's five parameters from the field texts when each channel's turn
// comes, so a text that does not convert ends the command there.
#pragma once

#include <string_view>

#include "app/detect/detect_outcome.h"
#include "app/document/session.h"
#include "app/settings/parameters.h"
#include "vorimend/progress.h"

namespace vm {

// Scans every channel with the parameters in the fields and returns the
// summary ("3 distortions found on channel 1." and so on, one line per
// channel, joined with CR LF) in an information box, and "Index: 0/0" for the
// label. Calls progress.Finished() before it returns, also after an error;
// the summary then holds the channels done before it.
TDetectOutcome FindDistortionsCommand(TSession& session, const IParameterControls& controls,
                                      std::string_view decimalSeparator, ProgressSink& progress);

// Sweeps the sensitivity slider from its most to its least demanding position
// (200 down to 50), scanning every channel at each position, and stops at
// the first position where some channel has more detections than the target
// count field. The thresholds reach the scanner as the window's user sees
// them: the slider writes their texts into the fields, which are read back.
// At every step, after the slider moved, progress.ServiceMessages() runs once
// so that the window repaints. The box shows the last step's summary, or "No
// distortions found."; the index label stays as it is. Calls
// progress.Finished() before it returns.
TDetectOutcome RunAutoCalibration(TSession& session, IParameterControls& controls,
                                  std::string_view decimalSeparator, ProgressSink& progress);

}  // namespace vm
