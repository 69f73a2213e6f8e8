/*
 * Runs the distortion scan over all channels of the loaded file, once with the fields as they
 * stand or repeatedly while the sensitivity slider moves down. Both commands go through
 * ScanWithFields, which reads the fields anew for each channel, leaves the detections in the
 * stream's own list and lets errors through. The commands count those lists into a summary and
 * hand a caught error back inside the outcome, so the text built so far survives it.
 */
#include "app/detect/distortion_commands.h"

#include <algorithm>
#include <string>

#include "app/detect/bad_sample_error.h"
#include "app/detect/distortion_scanner.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

// A field's number as the scanner takes it: converted in double precision,
// then rounded to a 32-bit float.
float SingleParameter(const IParameterControls& controls, TParameter field,
                      std::string_view decimalSeparator) {
    return ToSingle(FloatParameter(controls, field, decimalSeparator));
}

// Reads the five fields, in the order the window lists them, and scans.
void ScanWithFields(TVorimendStream& stream, const IParameterControls& controls,
                    std::string_view decimalSeparator, ProgressSink& progress) {
    // Each value gets its own statement because C++ leaves the evaluation order of call arguments
    // open; this way the first unusable field in window order is the one reported. All five are
    // read before the scan starts, so a bad text leaves this channel's old detections in place.
    const float checkSampleDifference =
        SingleParameter(controls, TParameter::CHECK_SAMPLE_DIFFERENCE, decimalSeparator);
    const int32_t forwardCheckSampleCount =
        IntegerParameter(controls, TParameter::FORWARD_CHECK_SAMPLE_COUNT);
    const float forwardCheckSampleSumDifference = SingleParameter(
        controls, TParameter::FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE, decimalSeparator);
    const float checkSampleDifferenceContinue =
        SingleParameter(controls, TParameter::CHECK_SAMPLE_DIFFERENCE_CONTINUE, decimalSeparator);
    const int32_t maxDistortionLength =
        IntegerParameter(controls, TParameter::MAX_SAMPLE_DIFFERENCE_LENGTH);
    FindDistortions(stream, checkSampleDifference, forwardCheckSampleCount,
                    forwardCheckSampleSumDifference, checkSampleDifferenceContinue,
                    maxDistortionLength, progress);
}

// The line break goes in front of every line but the first, so the summary never ends in one.
// Channel index 0 is shown as channel 1.
void AddSummaryLine(std::string& summary, int32_t count, size_t channel) {
    if (!summary.empty()) summary += "\r\n";
    summary += std::to_string(count) + " distortions found on channel " +
               std::to_string(channel + 1) + ".";
}

}  // namespace

TDetectOutcome FindDistortionsCommand(TSession& session, const IParameterControls& controls,
                                      std::string_view decimalSeparator, ProgressSink& progress) {
    TDetectOutcome outcome;
    if (!session.CurrentFile) {
        outcome.message = Message::Info(NoAudioFileText);
        return outcome;
    }
    // Scanning replaces the detection lists, so an index into the old ones must not outlive this
    // point.
    session.DistortionIndex = -1;
    std::string summary;
    try {
        const auto& streams = session.CurrentFile->Streams;
        for (size_t i = 0; i < streams.size(); ++i) {
            ScanWithFields(*streams[i], controls, decimalSeparator, progress);
            // Reached only once the channel's scan has ended normally: if the second channel
            // fails, the summary holds just the first one's line.
            AddSummaryLine(summary, streams[i]->Distortions->Count(), i);
        }
    } catch (...) {
        outcome.error = CurrentScanError(*session.CurrentFile);
    }
    progress.Finished();
    outcome.indexLabel = EmptyIndexText;
    outcome.message = Message::Info(summary);
    return outcome;
}

TDetectOutcome RunAutoCalibration(TSession& session, IParameterControls& controls,
                                  std::string_view decimalSeparator, ProgressSink& progress) {
    TDetectOutcome outcome;
    if (!session.CurrentFile) {
        outcome.message = Message::Info(NoAudioFileText);
        return outcome;
    }
    const TParameterInfo& slider = Info(TParameter::SENSITIVITY);
    int32_t most = 0;  // the largest count of one channel at the last step
    session.DistortionIndex = -1;
    std::string summary;
    try {
        const auto& streams = session.CurrentFile->Streams;
        for (int32_t position = slider.Maximum; position >= slider.Minimum; --position) {
            controls.SetPosition(TParameter::SENSITIVITY, position);
            progress.ServiceMessages();
            for (const auto& stream : streams)
                ScanWithFields(*stream, controls, decimalSeparator, progress);
            // Cleared only after all channels were scanned: an error during a later step's scans
            // leaves the previous step's complete summary for the box.
            summary.clear();
            most = 0;
            for (size_t i = 0; i < streams.size(); ++i) {
                const int32_t count = streams[i]->Distortions->Count();
                AddSummaryLine(summary, count, i);
                most = std::max(most, count);
            }
            // The target must be exceeded, not just met: with a target of 10, counts of 10 and 10
            // go on to the next position, while 4 and 11 stop here. Leaving the loop keeps the
            // slider and its fields at this position.
            if (most > IntegerParameter(controls, TParameter::CALIBRATION_TARGET_COUNT)) break;
        }
    } catch (...) {
        outcome.error = CurrentScanError(*session.CurrentFile);
    }
    progress.Finished();
    outcome.message = Message::Info(most == 0 ? "No distortions found." : summary);
    return outcome;
}

}  // namespace vm
