/*
 * Turns stepping, boundary edits and channel picks into changes of the session, and a selected
 * record into a view range and label texts. DistortionIndex and SelectedChannel are the shared
 * state: -1 in the index means no record is selected, and the index counts within the list of the
 * selected channel. The functions that work on the session find that list through one lookup which
 * tolerates a missing file or channel. Next and Previous move the index and report whether the
 * record is to be shown; the geometry and text functions only read what they are given.
 */
#include "app/view/browsing.h"

#include <algorithm>
#include <cmath>

#include "app/settings/label_texts.h"
#include "app/settings/number_text.h"
#include "vorimend/numeric.h"

namespace vm {

namespace {

// Null without a document or for a channel outside its streams. The sign is tested before the
// cast, as -1 turned into size_t would be a huge index.
TVorimendStream* SelectedStream(const TSession& session) {
    if (!session.CurrentFile) return nullptr;
    const auto& streams = session.CurrentFile->Streams;
    const int32_t channel = session.SelectedChannel;
    return channel >= 0 && size_t(channel) < streams.size() ? streams[size_t(channel)].get()
                                                            : nullptr;
}

// The checks Next and Previous share; the selected list when they pass.
const TSamplePointsList* BrowsableList(const TSession& session, TStepOutcome& outcome) {
    // A missing file and an empty list get different messages, so the order matters: the stream
    // lookup would return null for both.
    if (!session.CurrentFile) {
        outcome.message = Message::Info(NoAudioFileText);
        return nullptr;
    }
    const TVorimendStream* stream = SelectedStream(session);
    if (!stream || stream->Distortions->Count() == 0) {
        outcome.message = Message::Info(NoDetectionsText);
        return nullptr;
    }
    return stream->Distortions.get();
}

// The low 32 bits of the end minus those of the start, as the stretch's
// length is counted everywhere in the view.
uint32_t StretchLength(const TSamplePoints& record) {
    return uint32_t(record.PositionEnd) - uint32_t(record.PositionStart);
}

}  // namespace

TStepOutcome NextDetection(TSession& session) {
    TStepOutcome outcome;
    const TSamplePointsList* list = BrowsableList(session, outcome);
    if (!list) return outcome;
    // From -1 the increment lands on 0, so the first Next selects the first record. Past the end
    // the index is put back on the last record and show stays false: with 5 records, 4 becomes 5
    // and then 4 again.
    if (++session.DistortionIndex > list->Count() - 1) {
        session.DistortionIndex = list->Count() - 1;
        return outcome;
    }
    outcome.show = true;
    return outcome;
}

TStepOutcome PreviousDetection(TSession& session) {
    TStepOutcome outcome;
    const TSamplePointsList* list = BrowsableList(session, outcome);
    if (!list) return outcome;
    // Has to be read before the decrement, which makes -1 and 0 both negative. From -1 the index
    // becomes 0 and the record is shown; from 0 it returns to 0 and nothing is shown.
    const bool nothingSelected = session.DistortionIndex < 0;
    if (--session.DistortionIndex < 0) {
        session.DistortionIndex = 0;
        outcome.show = nothingSelected;
        return outcome;
    }
    outcome.show = true;
    return outcome;
}

TShowGeometry ShowGeometry(const TSamplePoints& record, int32_t width, int64_t totalSamples,
                           double maximumZoom) {
    // An image without width counts as one pixel wide, which keeps the divisor below above zero.
    const int32_t w = std::max(width, 1);
    const uint32_t length = StretchLength(record);
    // At 1000 pixels the stretch may fill 750. A length of 300 stays at 1 sample per pixel, while
    // 1500 gives 1500 / 750 = 2.
    const double samplesPerPixel =
        int64_t(length) < Trunc(0.75 * w) ? 1.0 : double(length) / (0.75 * w);
    TShowGeometry g;
    // Half a view minus half the stretch is the margin on the left. With width 1000, 2 samples per
    // pixel, start 10000 and length 1500 the margin is 1000 - 750 = 250, so the view runs from
    // 9750 for 2000 samples.
    g.ViewStartSample =
        record.PositionStart - (Trunc((w / 2) * samplesPerPixel) - int64_t(length / 2));
    if (g.ViewStartSample < 0) g.ViewStartSample = 0;
    g.ViewSamples = std::min(Trunc(w * samplesPerPixel), totalSamples);
    g.Zoom = CheckedDivide(double(totalSamples), double(g.ViewSamples));
    // The zoom is lowered to the maximum and the range worked out again from it. With 300000000
    // samples, a view of 1000 would need zoom 300000; at a maximum of 214748 it becomes 1396
    // samples.
    if (g.Zoom > maximumZoom) {
        g.Zoom = maximumZoom;
        g.ViewSamples = Trunc(double(totalSamples) / maximumZoom);
        // The wider range is centred anew and then kept inside the file. A maximumZoom of at least
        // 1 keeps the clamp's upper bound from going negative.
        const int64_t middle = record.PositionStart + int64_t(length / 2);
        g.ViewStartSample =
            std::clamp<int64_t>(middle - g.ViewSamples / 2, 0, totalSamples - g.ViewSamples);
    }
    return g;
}

std::string IndexText(int64_t number, int64_t count) {
    return "Index: " + IntegerText(number) + "/" + IntegerText(count);
}

TDistortionInformation DistortionInformation(const TVorimendFile& file, const TSamplePoints& record,
                                             std::string_view decimalSeparator) {
    const double rate = file.ChannelInfo.freq;
    // Whole milliseconds, cut and not rounded: position 66150 at 44100 Hz gives 1500.
    auto time = [&](int64_t position) {
        return MillisecondsToTimeText(Trunc(CheckedDivide(double(position), rate) * 1000));
    };
    // A signed 64-bit difference, unlike StretchLength: a record whose end lies before its start
    // shows a negative length here instead of wrapping.
    const int64_t samples = record.PositionEnd - record.PositionStart;
    const double milliseconds = CheckedDivide(double(samples), rate) * 1000;
    return {time(record.PositionStart), time(record.PositionEnd),
            FixedText(milliseconds, 1, decimalSeparator) + " ms / " + IntegerText(samples) +
                " samples"};
}

double NotSilentShare(const TVorimendStream& stream, int32_t index, double level,
                      double threshold) {
    const TSamplePoints& record = stream.Distortions->Get(index);
    // Positions are taken as unsigned 32-bit numbers, so a negative end turns into a very large
    // one that the range check below refuses.
    const int64_t start = uint32_t(record.PositionStart);
    const int64_t end = uint32_t(record.PositionEnd);
    const int64_t count = end - start;
    // Leaves before the division by count, for reversed stretches as well as empty ones.
    if (count <= 0) return 0;
    // Has to stand before the loop, which reads SampleData up to end without further checks.
    if (end > stream.SampleCount()) throw std::out_of_range("stretch beyond the channel");
    // The count stops one past the allowed number, so the result is exact up to the threshold and
    // otherwise just above it. With 1000 samples and a threshold of 0.25, 250 are allowed; the
    // loop ends at 251 and returns 0.251 however loud the rest is.
    const int64_t allowed = Trunc(double(count) * threshold);
    int64_t tally = 0;
    for (int64_t i = start; i < end && tally <= allowed; ++i)
        if (std::fabs(double(stream.SampleData[i])) > level) ++tally;
    return double(tally) / double(count);
}

std::string NotSilentText(const TSession& session, const IParameterControls& controls,
                          std::string_view decimalSeparator) {
    // Tested first, so that on the other page a parameter that does not convert cannot throw.
    if (ActivePage(controls) != TPage::SkipSilencesFixer) return NotApplicableText;
    const double level = FloatParameter(controls, TParameter::NOT_SILENCE_LEVEL, decimalSeparator);
    const double threshold =
        FloatParameter(controls, TParameter::SILENCE_TRESHOLD, decimalSeparator);
    // Needs a selected channel and an index within its list; neither is tested here.
    const double share =
        NotSilentShare(*SelectedStream(session), session.DistortionIndex, level, threshold);
    return IntegerText(Trunc(share * 100)) + " %";
}

std::optional<int64_t> ChangeBoundary(TSession& session, TBoundary boundary,
                                      std::string_view text) {
    TVorimendStream* stream = SelectedStream(session);
    // After Fix all the lists are empty while the index stays: there is no
    // record to change then.
    if (!stream || session.DistortionIndex < 0 ||
        session.DistortionIndex >= stream->Distortions->Count())
        return std::nullopt;
    // Works on a copy that goes back into the list at the end, once both position and sample value
    // are settled.
    TSamplePoints record = stream->Distortions->Get(session.DistortionIndex);
    // An empty channel gives -1 here: it has no sample a boundary could stand on.
    const int64_t last = stream->SampleCount() - 1;
    if (last < 0) return std::nullopt;
    // Refers into the copy, so the parsing and clamping below serve both boundaries.
    int64_t& position = boundary == TBoundary::Start ? record.PositionStart : record.PositionEnd;
    // After a failed conversion the old position still passes through the clamp, so it can move if
    // it lay outside the allowed range.
    try {
        position = ParseInteger(text);
    } catch (const ConversionError&) {
        // The boundary stays as it was.
    }
    // The other boundary may itself lie outside the channel (a record from
    // before a cut); the one being set is kept to the channel in any case.
    if (boundary == TBoundary::Start)
        position =
            std::clamp<int64_t>(position, 0, std::clamp<int64_t>(record.PositionEnd, 0, last));
    else
        position =
            std::clamp<int64_t>(position, std::clamp<int64_t>(record.PositionStart, 0, last), last);
    // Read after the clamp, which guarantees a valid sample index. In a channel of 1000 samples
    // with start 200, a typed end of 5000 is stored as 999 and one of 100 as 200.
    float& value =
        boundary == TBoundary::Start ? record.PositionStartValue : record.PositionEndValue;
    value = stream->SampleData[position];
    stream->Distortions->Put(session.DistortionIndex, record);
    return position;
}

// The index is dropped because it counted in the previous channel's list. A channel that does not
// exist gives "Index: 0/0".
std::string ChangeChannel(TSession& session, int32_t channel) {
    session.DistortionIndex = -1;
    session.SelectedChannel = channel;
    const TVorimendStream* stream = SelectedStream(session);
    return IndexText(0, stream ? stream->Distortions->Count() : 0);
}

TFixButtonTexts FixButtonTexts(TPage page, const TVorimendFile* file) {
    if (page == TPage::DistortionsFixer)
        return {"Fix all detected distortions", "Fix this distortion", "Remove this detection"};
    // No document counts as no channels and gets the singular caption; two channels give "Fix
    // these 2 skips".
    const size_t channels = file ? file->Streams.size() : 0;
    return {"Fix all detected skips",
            channels <= 1 ? "Fix this skip" : "Fix these " + std::to_string(channels) + " skips",
            "Remove this detection"};
}

}  // namespace vm
