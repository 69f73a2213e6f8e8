/*
 * Builds the waveform picture for the active page and draws the selected record's boundary lines
 * and repair preview over it. UpdateGraphono is the entry: it checks document and channel, has one
 * channel or a strip per channel rendered through a temporary decoding stream, then adds the
 * full-colour lines. The helpers rely on its checks and don't repeat them. The visible range in
 * the context drives both the request to the library and the mapping from samples to columns, so
 * lines and waveform agree. Errors are handed back in the outcome and not thrown.
 */
#include "app/view/picture.h"

#include <algorithm>
#include <string>

#include "app/document/wave_header.h"
#include "app/repair/repair_commands.h"
#include "app/repair/skip_repair.h"
#include "graphono.h"
#include "platform/draw/polygon.h"
#include "vorimend/numeric.h"
#include "vorimend/utf.h"
#include "vorimend_audio.h"
#include "vorimend_gdi.h"

namespace vm {

namespace {

// The stream is only decoded, not played, and delivers floating-point samples.
constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;

// Copies a bitmap handle's pixels into a picture of the view and releases
// the handle; handle 0 gives an empty picture.
draw::Bitmap32 TakeBitmap(VM_BITMAP handle) {
    draw::Bitmap32 picture;
    VM_BITMAP_INFO info{};
    if (handle == 0 || !vm_bitmap_info(handle, &info)) return picture;
    picture.SetSize(info.width, info.height);
    for (int y = 0; y < info.height; ++y) {
        // Rows are found through the stride in bytes, which may be larger than the width times
        // four.
        const auto* row = reinterpret_cast<const draw::Color32*>(
            static_cast<const uint8_t*>(info.pixels) + size_t(y) * size_t(info.stride));
        draw::Color32* out = picture.Row(y);
        // Forces full opacity: the request's background 0x00FFFFFF becomes 0xFFFFFFFF, plain
        // white.
        for (int x = 0; x < info.width; ++x) out[x] = row[x] | 0xFF000000u;
    }
    // Released after the copy, since the pixels are read through what the handle describes.
    vm_bitmap_delete(handle);
    return picture;
}

// One picture of `lengthBytes` of the channel's memory image (its WAV header
// included) through a decoding stream of its own, freed right after.
draw::Bitmap32 RequestPicture(const TViewState& view, TVorimendStream& stream, uint64_t lengthBytes,
                              int32_t width, int32_t height, std::vector<Message>& messages) {
    // BASS reads this memory in place, so the stream's memory image must neither move nor go away
    // before BASS_StreamFree below.
    const HSTREAM channel =
        BASS_StreamCreateFile(TRUE, stream.MemoryStream->Memory(), 0, lengthBytes, kDecodeFloat);
    // The library is given the decoding stream by its handle number within the source name. The
    // string is a local because the request keeps just a pointer to its characters, which has to
    // hold until the call is done.
    const std::u16string source = Utf8ToUtf16("BASSCHANNEL:" + std::to_string(channel));

    TGraphonoRequest request{};
    request.SourceFileName = source.c_str();
    request.Channel = 0;
    request.Width = width;
    request.Height = height;
    request.TopColor = 0xFF9999FF;
    request.BottomColor = 0xFF0000FF;
    request.BackgroundColor = 0x00FFFFFF;
    request.CaptionColor = 0xFF888888;
    request.CenterLineColor = 0xFF000000;
    request.AALevel = 1;
    request.Mode = 3;
    request.AmplitudeScale = 1.0f;
    // The stream covers the channel from its start, but the picture covers only the visible range.
    request.StartSample = view.ViewStartSample;
    request.Samples = view.ViewSamples;
    request.PenSize = 2.0f;
    request.ShortModeSamplesTreshold = 2 * width;

    // Starts at 0, so a call that sets no handle ends in an empty picture, with a message if it
    // also reports an error.
    uint64_t handle = 0;
    const int32_t result = Graphono_CreatePictureHandle(&request, &handle);
    if (result != GRAPHONO_OK)
        messages.push_back(Message::Info("Error: " + std::to_string(result)));
    BASS_StreamFree(channel);
    return TakeBitmap(handle);
}

// Expects a loaded document; only the index is checked.
TVorimendStream* StreamAt(const TSession& session, int32_t index) {
    const auto& streams = session.CurrentFile->Streams;
    return index >= 0 && size_t(index) < streams.size() ? streams[size_t(index)].get() : nullptr;
}

// The selected channel alone.
draw::Bitmap32 ChannelPicture(const TPictureContext& context, int32_t width, int32_t height,
                              std::vector<Message>& messages) {
    // The dereference relies on UpdateGraphono having found this channel.
    TVorimendStream& stream = *StreamAt(context.session, context.session.SelectedChannel);
    return RequestPicture(context.view, stream, stream.MemoryStream->Size(), width, height,
                          messages);
}

// Every channel in its strip, with the faded lines of the channel's own
// record at the selected index and the previews the skip fixing mode makes.
draw::Bitmap32 StripsPicture(const TPictureContext& context, int32_t width, int32_t height,
                             std::vector<Message>& messages) {
    const TSession& session = context.session;
    const auto& streams = session.CurrentFile->Streams;
    const int32_t count = int32_t(streams.size());
    // One row per channel is given up for the gap above its strip. At height 200 with two channels
    // a strip has 99 rows: the first fills rows 1 to 99, the separator is row 100 and the second
    // fills 101 to 199. The count cannot be 0, as a selected channel exists.
    const int32_t stripHeight = height / count - 1;
    const int32_t k = session.DistortionIndex;
    const bool reconstruct = context.controls.Checked(TParameter::RECONSTRUCT_SKIPPING_PART);
    const bool allChannels = context.controls.Checked(TParameter::ALL_CHANNELS_AT_ONCE);
    const TSamplePointsList& selectedList = *streams[size_t(session.SelectedChannel)]->Distortions;

    draw::Bitmap32 composite(width, height);
    // Rows that no strip covers, such as row 0 and the remainder of the division, keep this
    // colour.
    composite.Clear(UncoveredColor);
    int32_t y = 0;
    for (int32_t i = 0; i < count; ++i) {
        TVorimendStream& stream = *streams[size_t(i)];
        // A view too low for its channels gets no strips rather than one
        // refused request per channel.
        draw::Bitmap32 work;
        if (stripHeight >= 1)
            work = RequestPicture(context.view, stream,
                                  uint64_t(WaveHeaderSize) + uint64_t(stream.SampleDataSize), width,
                                  stripHeight, messages);
        // The same index is looked up in each channel's own list, so the faded lines may mark
        // different places from strip to strip.
        if (k >= 0) {
            if (k <= stream.Distortions->Count() - 1) {
                DrawDistortionMarkers(context, &stream, k, work, true);
                // DrawDistortionMarkers adds no preview on this page, so it is requested here. A
                // channel that has its own record at k gets one only if it is the selected
                // channel.
                if (reconstruct && i == session.SelectedChannel)
                    DrawFix(context, stream, stream.Distortions->Get(k), work);
            } else if (reconstruct && allChannels && k < selectedList.Count()) {
                // After Fix all the lists are empty while the index stays; a
                // record that is no longer there has no preview.
                DrawFix(context, stream, ChannelSamplePoints(stream, selectedList.Get(k)), work);
            }
        }
        // y moves on by the height really drawn, so a strip without a picture takes up a single
        // row.
        composite.Draw(0, y + 1, work);
        y += work.Height() + 1;
        // y now lies on the row just below the strip; the last strip has no neighbour to be
        // separated from.
        if (i != count - 1) composite.HorzLine(0, y, width - 1, SeparatorColor);
    }
    return composite;
}

}  // namespace

TRedrawOutcome UpdateGraphono(const TPictureContext& context, int32_t width, int32_t height) {
    TRedrawOutcome outcome;
    TSession& session = context.session;
    // This check carries the helpers above: they dereference the document and the selected stream
    // without asking again.
    if (!session.CurrentFile || !StreamAt(session, session.SelectedChannel)) return outcome;
    try {
        const bool skipPage = ActivePage(context.controls) == TPage::SkipSilencesFixer;
        outcome.picture = skipPage ? StripsPicture(context, width, height, outcome.messages)
                                   : ChannelPicture(context, width, height, outcome.messages);
        // Set between drawing the picture and marking it. A conversion error in the preview of the
        // distortion page comes after this and keeps the new picture; on the skip page the
        // previews are part of the strips, so the same error leaves replaced false.
        outcome.replaced = true;
        // On the skip page these lines run over the full height of the composite, across the
        // strips and on top of the selected channel's faded ones.
        DrawDistortionMarkers(context, StreamAt(session, session.SelectedChannel),
                              session.DistortionIndex, outcome.picture, false);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

void DrawDistortionMarkers(const TPictureContext& context, TVorimendStream* stream, int32_t index,
                           draw::Bitmap32& bitmap, bool faded) {
    if (index < 0 || !stream || index > stream->Distortions->Count() - 1) return;
    const TViewState& view = context.view;
    // Guards the division below, as no samples are shown before a file is loaded.
    if (view.ViewSamples <= 0) return;
    const TSamplePoints record = stream->Distortions->Get(index);
    // Columns per sample: 800 pixels for 1600 samples give 0.5, so a boundary 500 samples into the
    // view is drawn at column 250.
    const float scale = float(double(bitmap.Width()) / double(view.ViewSamples));
    const draw::Color32 color = faded ? FadedMarkerColor : MarkerColor;
    // Each boundary is judged by itself, so a stretch that is partly in view shows one line. A
    // boundary exactly on the first visible sample gets none.
    for (int64_t position : {record.PositionStart, record.PositionEnd}) {
        if (position <= view.ViewStartSample) continue;
        const double x = double(position - view.ViewStartSample) * scale;
        if (x > 0 && x < bitmap.Width()) bitmap.VertLine(int(x), 0, bitmap.Height() - 1, color);
    }
    if (ActivePage(context.controls) == TPage::DistortionsFixer)
        DrawFix(context, *stream, record, bitmap);
}

void DrawFix(const TPictureContext& context, TVorimendStream& stream,
             const TSamplePoints& distortion, draw::Bitmap32& bitmap) {
    // The unsigned difference also turns away reversed records: start 10 and end 4 give
    // 4294967290, far above any sample rate.
    const uint32_t length = uint32_t(distortion.PositionEnd) - uint32_t(distortion.PositionStart);
    // freq samples are one second. Leaving before the curve is computed also bounds the work and
    // the number of points.
    if (length > context.session.CurrentFile->ChannelInfo.freq) return;
    const TViewState& view = context.view;
    if (bitmap.Empty() || view.ViewSamples <= 0) return;
    // Computed for the whole stretch even if little of it is visible. This is the step that can
    // throw ConversionError, before anything is drawn.
    const TBezierValues rows = CalculateBezierValues(stream, distortion, context.controls);

    const int half = bitmap.Height() / 2;
    const float pixelsPerSample = float(double(bitmap.Width()) / double(view.ViewSamples));
    const int64_t offset = distortion.PositionStart - view.ViewStartSample;
    // Sample 0 sits in the middle and full scale reaches 95 percent of the half height: with 200
    // rows, 1.0 lies at row 5 and -1.0 at row 195.
    auto point = [&](int64_t sample, float value) {
        return draw::PointF{double(sample) * pixelsPerSample, half - double(value) * 0.95 * half};
    };
    // The curve begins and ends on the values stored in the record, hence the two extra points.
    // Row i belongs to sample start + i + 1, because the start itself is already the first point.
    std::vector<draw::PointF> points;
    points.reserve(rows.size() + 2);
    points.push_back(point(offset, distortion.PositionStartValue));
    for (size_t i = 0; i < rows.size(); ++i)
        points.push_back(point(offset + int64_t(i) + 1, BezierValueToSample(rows[i])));
    points.push_back(
        point(distortion.PositionEnd - view.ViewStartSample, distortion.PositionEndValue));

    // Each segment is its own 2-pixel stroke. One that lies wholly beside the
    // picture cannot touch it (a stroke reaches one pixel past its line), so
    // it is not rasterised at all: zoomed in on a long stretch, most are.
    const double left = -2.0, right = bitmap.Width() + 2.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const draw::PointF a = points[i], b = points[i + 1];
        // At width 800 a segment from x -10 to -5 is skipped and one from -5 to 3 is drawn. A
        // segment reaching across the whole picture passes both tests and is drawn too.
        if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right) continue;
        draw::FillPolygons(bitmap, draw::StrokeOutline({a, b}, false, 2.0, 4.0), FixPreviewColor);
    }
}

}  // namespace vm
