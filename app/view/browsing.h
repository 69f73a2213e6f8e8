// Stepping through the detections of the selected channel: Next, Previous
// and where Show puts the view, the index label, the information texts, the
// boundary fields, the channel selectors and the page change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/document/session.h"
#include "app/settings/parameters.h"
#include "vorimend/outcome.h"

namespace vm {

inline constexpr const char* NoDetectionsText =
    "No distortions found on selected channel. Please first 'Run auto calibration' or 'Find "
    "distortions' if not already done so.";
inline constexpr const char* NotApplicableText = "N/A";

// What Next or Previous leaves to do: a box to show, or Show of the record
// at DistortionIndex.
struct TStepOutcome {
    Message message;
    bool show = false;
};

// Next: the record after the selected one; on the last record nothing
// changes.
TStepOutcome NextDetection(TSession& session);
// Previous: the record before the selected one; on the first record nothing
// changes. With nothing selected it shows the first record, so the view
// and DistortionIndex agree.
TStepOutcome PreviousDetection(TSession& session);

// Where Show puts the view for `record` in an image `width` pixels wide:
// the detection in the middle, filling at most three quarters of the width,
// a short one at one sample per pixel.
struct TShowGeometry {
    int64_t ViewStartSample = 0;
    int64_t ViewSamples = 0;
    double Zoom = 1.0;
};
// Where the zoom this asks for exceeds `maximumZoom` (a short detection in
// a very long file), the view stays at that zoom and is centred on the
// detection instead.
TShowGeometry ShowGeometry(const TSamplePoints& record, int32_t width, int64_t totalSamples,
                           double maximumZoom);

// "Index: " number "/" count.
std::string IndexText(int64_t number, int64_t count);

// The first three texts of the " Distortion information: " group: start and
// end times and the length ("2.3 ms / 100 samples").
struct TDistortionInformation {
    std::string Start;
    std::string End;
    std::string Length;
};
TDistortionInformation DistortionInformation(const TVorimendFile& file, const TSamplePoints& record,
                                             std::string_view decimalSeparator);

// The share of samples louder than `level` in the stretch of record `index`,
// counted until more than `threshold` of the stretch is loud. A stretch of
// no samples has a share of 0.
double NotSilentShare(const TVorimendStream& stream, int32_t index, double level, double threshold);

// The fourth text: on the distortion page "N/A", on the skip page the
// not-silent share of the selected record in percent ("12 %"). Throws
// ConversionError when NOT_SILENCE_LEVEL or SILENCE_TRESHOLD do not convert.
std::string NotSilentText(const TSession& session, const IParameterControls& controls,
                          std::string_view decimalSeparator);

enum class TBoundary { Start, End };

// A boundary field's text changed: the selected record takes the new
// boundary and the channel's sample at it. A text that is not an integer
// keeps the boundary it had. The record stays within its channel, 0 <= start
// <= end < sample count, so the boundary may come out other than typed.
// Returns the boundary stored, or nothing when no record is selected.
std::optional<int64_t> ChangeBoundary(TSession& session, TBoundary boundary, std::string_view text);

// A selector picked `channel`: nothing is selected any more. Returns the new
// text of that selector's index label.
std::string ChangeChannel(TSession& session, int32_t channel);

// The captions of the fixing buttons on `page`.
struct TFixButtonTexts {
    std::string Button2;
    std::string Button4;
    std::string Button8;
};
TFixButtonTexts FixButtonTexts(TPage page, const TVorimendFile* file);

}  // namespace vm
