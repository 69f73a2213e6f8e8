// The "Fix this", "Fix all" and "Remove this detection" commands of the
// fixing options. Each looks at the active page (MODE) first: on the
// distortion page the selected channel's records are rebuilt as distortions,
// on the skip page they are cut out or rebuilt as the skip fixing mode says.
// Parameters are read from the controls when they are needed, so a field
// that does not convert ends the command there.
//
// The adapter shows the busy cursor while a command runs and, after the
// message, reports the outcome's error the way it reports any other.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "app/document/session.h"
#include "app/repair/reconstruction.h"
#include "app/settings/parameters.h"
#include "vorimend/outcome.h"
#include "vorimend/progress.h"

namespace vm {

inline constexpr const char* NoDistortionSelectedText =
    "No distortion selected. Please first click 'Next distortion' or 'Previous distortion' to "
    "select a detected distortion.";
inline constexpr const char* NoSkipSelectedText =
    "No skip selected. Please first click 'Next skip' or 'Previous skip' to select a detected "
    "distortion.";
// Fix all asks for a scan as well when there is no document.
inline constexpr const char* NoAudioFileToFixText =
    "No audio file loaded. Please first load and scan an audio file.";
inline constexpr const char* FixAllQuestion =
    "Are you sure you wish to fix all detected distortions on all channels?\r\nNot recommended.";

// The FFT modulation slider's percentage as the factor the reconstruction
// takes.
float FFTModulation(const IParameterControls& controls);

// The stretch of `Distortion` rebuilt as Fix this would rebuild it with the
// parameters the controls hold now (STEEPNESS_SCAN_LENGTH, FFT_MODULATION);
// the samples stay as they are. Throws ConversionError for a scan length that
// does not convert.
TBezierValues CalculateBezierValues(TVorimendStream& Stream, const TSamplePoints& Distortion,
                                    const IParameterControls& controls);

// "Fixed N distortions." (skips too): the count Fix all reports.
std::string FixedCountText(int32_t count);
// Fix all's message: the count, CR LF, "Please save the new audio file!".
std::string FixedDistortionsText(int32_t count);

struct TRepairOutcome {
    Message message;         // the box to show
    std::string statusText;  // the repair count's new text; empty when it stays as it is
    bool redraw = false;     // the waveform view is to be redrawn
    // The error that ended the command (a field that does not convert, say);
    // the adapter reports it after showing the message.
    std::exception_ptr error;
};

// Asks the user a Yes/Cancel question; true for Yes. Closing the box is
// Cancel.
using TConfirm = std::function<bool(const std::string& question)>;

// Rebuilds (or, skips in cut mode, cuts out) the selected detection, deletes
// its record and selects the one before it. Counts one repair however many
// channels were rebuilt. Rebuilding errors are swallowed and the record is
// counted all the same.
TRepairOutcome FixThisCommand(TSession& session, const IParameterControls& controls);

// After `confirm` said Yes: on the distortion page rebuilds every listed
// distortion of every channel that is not longer than the Max. distortion
// length, counting all records, the long ones included; on the skip page
// cuts or rebuilds every record of the selected channel. Then empties every
// list and reports the count. DistortionIndex keeps its value: the lists are
// empty, and the single-detection commands answer "nothing selected" until
// something is selected again. progress.ServiceMessages() runs after each
// channel (after each cut on the skip page). After an error the repairs done
// so far stay, are counted and reported, and the lists stay as they were.
TRepairOutcome FixAllCommand(TSession& session, const IParameterControls& controls,
                             const TConfirm& confirm, ProgressSink& progress);

// Deletes the selected record and selects the one before it; the samples
// and the repair count stay as they are.
TRepairOutcome RemoveDetectionCommand(TSession& session, const IParameterControls& controls);

}  // namespace vm
