/*
 * Carries out the repair commands on a session: rebuild or cut out the selected detection, do so
 * for all detections, or drop one unrepaired. The active page decides between distortion and skip
 * repair, and settings are read from the controls as the repairs run. The commands share the
 * session's file, selected channel, DistortionIndex and running total of fixes. Those for a single
 * detection check the selection first and delete its record last, while fixing all clears the
 * lists only after the last repair. Errors raised while repairing come back in the outcome.
 */
#include "app/repair/repair_commands.h"

#include <algorithm>

#include "app/repair/reconstruction.h"
#include "app/repair/skip_repair.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

bool OnSkipPage(const IParameterControls& controls) {
    return ActivePage(controls) == TPage::SkipSilencesFixer;
}

int32_t ScanLength(const IParameterControls& controls) {
    return IntegerParameter(controls, TParameter::STEEPNESS_SCAN_LENGTH);
}

// Throws std::out_of_range when no valid channel is selected: a channel of -1 becomes a huge
// size_t that at() rejects. The file itself must already have been checked.
TVorimendStream& SelectedStream(const TSession& session) {
    return *session.CurrentFile->Streams.at(size_t(session.SelectedChannel));
}

// The selected detection's list, or none when nothing valid is selected.
// After Fix all the lists are empty while DistortionIndex keeps its value, so
// the index is checked against the list, not only against -1.
TSamplePointsList* SelectedList(const TSession& session) {
    const auto& streams = session.CurrentFile->Streams;
    if (session.SelectedChannel < 0 || size_t(session.SelectedChannel) >= streams.size())
        return nullptr;
    TSamplePointsList* list = streams[size_t(session.SelectedChannel)]->Distortions.get();
    if (session.DistortionIndex < 0 || session.DistortionIndex >= list->Count()) return nullptr;
    return list;
}

// The checks every single-detection command starts with; a message when the
// command cannot go on.
Message SelectionProblem(const TSession& session, const IParameterControls& controls) {
    // The file has to be tested first, because SelectedList dereferences it.
    if (!session.CurrentFile) return Message::Info(NoAudioFileText);
    if (!SelectedList(session))
        return Message::Info(OnSkipPage(controls) ? NoSkipSelectedText : NoDistortionSelectedText);
    return {};
}

// Deletes the selected record; the selection moves to the record before it,
// or to none when the first one went.
void DeleteSelected(TSession& session, TSamplePointsList& list) {
    list.Delete(session.DistortionIndex);
    // With three records, deleting record 2 selects record 1; deleting record 0 gives -1, which
    // SelectedList treats as no selection.
    session.DistortionIndex = std::min(session.DistortionIndex - 1, list.Count() - 1);
}

bool Reconstructing(const IParameterControls& controls) {
    return controls.Checked(TParameter::RECONSTRUCT_SKIPPING_PART);
}

// Rebuilds record `index` of the selected channel's list on `stream` with
// that channel's own samples at the record's two positions.
void ReconstructWithOwnValues(const TSession& session, TVorimendStream& stream, int32_t index,
                              const IParameterControls& controls) {
    // The index always refers to the selected channel's list, whichever channel `stream` is, so
    // the other channels need no matching record of their own.
    const TSamplePoints own =
        ChannelSamplePoints(stream, SelectedStream(session).Distortions->Get(index));
    // Read into a local so that the scan length is read before the modulation; the evaluation
    // order of function arguments is unspecified. Both reads happen outside FixDistortion's catch,
    // so an error in them still reaches the command.
    const int32_t scanLength = ScanLength(controls);
    FixDistortion(stream, own, scanLength, FFTModulation(controls));
}

// Rebuilds record `index` of the selected channel with its own values.
void ReconstructOnSelected(const TSession& session, int32_t index,
                           const IParameterControls& controls) {
    TVorimendStream& stream = SelectedStream(session);
    const TSamplePoints record = stream.Distortions->Get(index);
    const int32_t scanLength = ScanLength(controls);
    FixDistortion(stream, record, scanLength, FFTModulation(controls));
}

void FixSelectedSkip(TSession& session, const IParameterControls& controls) {
    const int32_t index = session.DistortionIndex;
    if (!Reconstructing(controls)) {
        CutOutSkip(*session.CurrentFile, session.SelectedChannel, index);
    } else if (controls.Checked(TParameter::ALL_CHANNELS_AT_ONCE)) {
        // One skip is rebuilt at the same positions in every channel, the selected one included.
        for (const auto& stream : session.CurrentFile->Streams)
            ReconstructWithOwnValues(session, *stream, index, controls);
    } else {
        ReconstructOnSelected(session, index, controls);
    }
}

// Adds to `count` as repairs finish, so that an error leaves the count of
// what was done.
void FixAllListedDistortions(TSession& session, const IParameterControls& controls,
                             ProgressSink& progress, int32_t& count) {
    for (const auto& stream : session.CurrentFile->Streams) {
        const int32_t maxLength =
            IntegerParameter(controls, TParameter::MAX_SAMPLE_DIFFERENCE_LENGTH);
        const int32_t scanLength = ScanLength(controls);
        FixAllDistortions(*stream, maxLength, scanLength, FFTModulation(controls));
        // Added only once the whole channel is done: if the first channel lists 5 records and the
        // second one throws, the count stays at 5.
        count += stream->Distortions->Count();
        progress.ServiceMessages();
    }
}

void FixAllSkips(TSession& session, const IParameterControls& controls, ProgressSink& progress,
                 int32_t& count) {
    // Taken once, before the loop. Walking by index relies on the list keeping its length
    // meanwhile: if a repair dropped its record, the next one would slide into place i and be
    // missed.
    const int32_t n = SelectedStream(session).Distortions->Count();
    for (int32_t i = 0; i < n; ++i) {
        if (!Reconstructing(controls)) {
            // Each cut moves the records after it, so record i + 1 is cut at
            // its new place.
            CutOutSkip(*session.CurrentFile, session.SelectedChannel, i);
            ++count;
            progress.ServiceMessages();
        } else if (controls.Checked(TParameter::ALL_CHANNELS_AT_ONCE)) {
            for (const auto& stream : session.CurrentFile->Streams) {
                ReconstructWithOwnValues(session, *stream, i, controls);
                // Counts repairs, not records: 3 skips in a stereo file add 6 here, but 3 when
                // only the selected channel is rebuilt.
                ++count;
                progress.ServiceMessages();
            }
        } else {
            ReconstructOnSelected(session, i, controls);
            ++count;
        }
    }
}

}  // namespace

// Turns the control's percentage into the factor that scales the laid-over sines, so position 50
// gives 0.5 and position 0 the bare curve.
float FFTModulation(const IParameterControls& controls) {
    return ToSingle(controls.Position(TParameter::FFT_MODULATION) / 100.0);
}

// Computes the curve from the current control settings without writing any sample. Unlike
// FixDistortion, it lets errors such as a scan length of 0 reach the caller.
TBezierValues CalculateBezierValues(TVorimendStream& Stream, const TSamplePoints& Distortion,
                                    const IParameterControls& controls) {
    const int32_t scanLength = ScanLength(controls);
    return CalculateBezierValues(Stream, Distortion, scanLength, FFTModulation(controls));
}

std::string FixedCountText(int32_t count) {
    return "Fixed " + std::to_string(count) + " distortions.";
}

std::string FixedDistortionsText(int32_t count) {
    return FixedCountText(count) + "\r\nPlease save the new audio file!";
}

TRepairOutcome FixThisCommand(TSession& session, const IParameterControls& controls) {
    TRepairOutcome outcome;
    outcome.message = SelectionProblem(session, controls);
    if (outcome.message.shown()) return outcome;
    try {
        if (OnSkipPage(controls)) {
            FixSelectedSkip(session, controls);
        } else {
            // A copy, since the record is used by value from here on and deleted from the list
            // below.
            const TSamplePoints record = SelectedList(session)->Get(session.DistortionIndex);
            const int32_t scanLength = ScanLength(controls);
            FixDistortion(SelectedStream(session), record, scanLength, FFTModulation(controls));
        }
        // Reached only if nothing above threw, so after an error the record, the selection and the
        // total are unchanged. A failure inside FixDistortion does not throw, and its record is
        // deleted and counted like the others. Only the selected channel's list loses a record
        // here, even when all channels were rebuilt from it.
        DeleteSelected(session, *SelectedStream(session).Distortions);
        ++session.DistortionsFixedCount;
        outcome.statusText = DistortionsFixedText(session.DistortionsFixedCount);
        outcome.redraw = true;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

TRepairOutcome FixAllCommand(TSession& session, const IParameterControls& controls,
                             const TConfirm& confirm, ProgressSink& progress) {
    TRepairOutcome outcome;
    if (!session.CurrentFile) {
        outcome.message = Message::Info(NoAudioFileToFixText);
        return outcome;
    }
    // Asked before anything changes; a refusal returns an empty outcome.
    if (!confirm(FixAllQuestion)) return outcome;
    int32_t count = 0;
    try {
        switch (ActivePage(controls)) {
            case TPage::DistortionsFixer:
                FixAllListedDistortions(session, controls, progress, count);
                break;
            case TPage::SkipSilencesFixer:
                FixAllSkips(session, controls, progress, count);
                break;
        }
        // Skipped when a repair throws, which keeps the lists. DistortionIndex is not reset, hence
        // the range check in SelectedList.
        for (const auto& stream : session.CurrentFile->Streams) stream->Distortions->Clear();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // Runs after an error too: the total and the message then report the repairs counted up to
    // that point, alongside the error.
    session.DistortionsFixedCount += count;
    outcome.statusText = DistortionsFixedText(session.DistortionsFixedCount);
    outcome.message = Message::Info(FixedDistortionsText(count));
    return outcome;
}

TRepairOutcome RemoveDetectionCommand(TSession& session, const IParameterControls& controls) {
    TRepairOutcome outcome;
    outcome.message = SelectionProblem(session, controls);
    if (outcome.message.shown()) return outcome;
    // SelectionProblem has already shown that the list exists and the index is in range. No sample
    // changes and the total of fixes stays as it is.
    DeleteSelected(session, *SelectedList(session));
    outcome.redraw = true;
    return outcome;
}

}  // namespace vm
