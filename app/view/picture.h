// The picture of the waveform view: the visible range drawn by the picture
// library, the selected detection's lines, and the red line of the repair
// that Fix this would make.
//
// On the " Distortions fixer " page the view shows the selected channel; on
// the " Skip silences fixer " page every channel, one strip under the other
// from row 1, each (height div channels) - 1 rows high, with a black row
// between neighbours and white where no strip lies.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "app/document/session.h"
#include "app/settings/parameters.h"
#include "app/view/viewport.h"
#include "platform/draw/bitmap32.h"
#include "vorimend/outcome.h"

namespace vm {

// Colours of the view (ARGB). The picture is shown without its alpha, as a
// screen bitmap is, so every pixel of it is made opaque.
inline constexpr draw::Color32 MarkerColor = 0xFFFF0000;
inline constexpr draw::Color32 FadedMarkerColor = 0xFFFFBBBB;
inline constexpr draw::Color32 FixPreviewColor = 0xFFFF0000;
inline constexpr draw::Color32 SeparatorColor = 0xFF000000;
inline constexpr draw::Color32 UncoveredColor = 0xFFFFFFFF;

// What a redraw needs besides the document: the parameters the preview is
// computed with, and the range and size of the view.
struct TPictureContext {
    TSession& session;
    const IParameterControls& controls;
    TViewState view;
};

struct TRedrawOutcome {
    // "Error: " and the result code, once for each picture the library could
    // not draw; shown before the picture is replaced.
    std::vector<Message> messages;
    // The redraw got as far as a new picture; `picture` holds it (0 x 0 when
    // the library returned none).
    bool replaced = false;
    draw::Bitmap32 picture;
    // The error that ended the redraw. After `replaced` the picture keeps the
    // markers drawn before it; before, the old picture is to stay.
    std::exception_ptr error;
};

// UpdateGraphono: the picture of the active page at width x height. Draws
// nothing without a document or a selected channel.
TRedrawOutcome UpdateGraphono(const TPictureContext& context, int32_t width, int32_t height);

// The start and end lines of record `index` of the stream's list, faded or
// in full colour, and on the " Distortions fixer " page the fix preview.
// Does nothing for a null stream or an index outside the list.
void DrawDistortionMarkers(const TPictureContext& context, TVorimendStream* stream, int32_t index,
                           draw::Bitmap32& bitmap, bool faded);

// The red line through the stretch of `distortion` as the repair would
// rebuild it; nothing for a stretch longer than one second. Changes no
// sample. Throws ConversionError when STEEPNESS_SCAN_LENGTH does not convert.
void DrawFix(const TPictureContext& context, TVorimendStream& stream,
             const TSamplePoints& distortion, draw::Bitmap32& bitmap);

}  // namespace vm
