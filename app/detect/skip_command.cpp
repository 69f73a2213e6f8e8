/*
 * Scans one channel, the selected one, for skips after checking that the two silence lengths leave
 * room for a result. Everything that can throw runs inside one try block, so field errors, a
 * missing selection and scan errors all reach the caller through the outcome's error. Session
 * state changes only after the length check has passed.
 */
#include "app/detect/skip_command.h"

#include <stdexcept>
#include <string>

#include "app/detect/bad_sample_error.h"
#include "app/detect/skip_scanner.h"
#include "vorimend/numeric.h"

namespace vm {

TDetectOutcome FindSkipsCommand(TSession& session, const IParameterControls& controls,
                                std::string_view decimalSeparator, ProgressSink& progress) {
    TDetectOutcome outcome;
    if (!session.CurrentFile) {
        outcome.message = Message::Info(NoAudioFileText);
        return outcome;
    }
    try {
        // Equal lengths are refused too: the scanner lists only lengths strictly between the two,
        // so 100 and 100 could match nothing.
        if (IntegerParameter(controls, TParameter::MINIMAL_SILENCE_LENGTH) >=
            IntegerParameter(controls, TParameter::MAXIMAL_SILENCE_LENGTH)) {
            outcome.message = {MessageKind::ErrorOk,
                               "Minimal silence length must be lower than Maximal silence length."};
            return outcome;
        }
        session.DistortionIndex = -1;
        const auto& streams = session.CurrentFile->Streams;
        // Only one channel is scanned below, so the others would otherwise keep detections from an
        // earlier command.
        for (const auto& stream : streams) stream->Distortions->Clear();
        const int32_t channel = session.SelectedChannel;
        // The negative test comes first, since -1 (no selection) cast to size_t becomes a huge
        // number. The exception is caught below and ends up in the outcome.
        if (channel < 0 || size_t(channel) >= streams.size())
            throw std::out_of_range("no channel is selected");
        TVorimendStream& stream = *streams[size_t(channel)];

        // Read in the order the window lists the fields.
        const float sampleMaximalValue = ToSingle(
            FloatParameter(controls, TParameter::START_SAMPLE_MAXIMAL_VALUE, decimalSeparator));
        const int32_t minimalSilenceLength =
            IntegerParameter(controls, TParameter::MINIMAL_SILENCE_LENGTH);
        const int32_t maximalSilenceLength =
            IntegerParameter(controls, TParameter::MAXIMAL_SILENCE_LENGTH);
        const double notSilenceLevel =
            FloatParameter(controls, TParameter::NOT_SILENCE_LEVEL, decimalSeparator);
        const double silenceThreshold =
            FloatParameter(controls, TParameter::SILENCE_TRESHOLD, decimalSeparator);
        FindSkips(stream, sampleMaximalValue, minimalSilenceLength, maximalSilenceLength,
                  notSilenceLevel, silenceThreshold, progress);

        outcome.indexLabel = EmptyIndexText;
        outcome.message =
            Message::Info(std::to_string(stream.Distortions->Count()) + " skips found on channel " +
                          std::to_string(channel + 1) + ".");
    } catch (...) {
        // Must stay inside the handler, as it picks up the exception being handled. The label text
        // is still empty then, so the page keeps its old label.
        outcome.error = CurrentScanError(*session.CurrentFile);
    }
    return outcome;
}

}  // namespace vm
