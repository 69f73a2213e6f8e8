/*
 * Keeps the visible sample range and the scroll bar numbers consistent while the user scrolls,
 * drags, zooms or browses. Position changes go through SetParams, which clamps them and, while
 * FTag is 0, lets the change handling derive the range from the position and redraw. Zooming sets
 * FTag to -1 for its intermediate steps, so that half-updated values are not drawn. The sample
 * under the pointer is expressed as a share of the file before the zoom changes, and the position
 * is then solved for that share.
 */
#include "app/view/viewport.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vorimend/numeric.h"

namespace vm {

namespace {

// The largest zoom whose scroll maximum, Trunc(Zoom x PageSize), is still a
// 32-bit number.
constexpr double kScrollZoomLimit =
    double(std::numeric_limits<int32_t>::max() / TWaveformViewport::PageSize);

}  // namespace

// The function must not be empty, as it is called without a test.
TWaveformViewport::TWaveformViewport(std::function<void()> redraw) : FRedraw(std::move(redraw)) {}

double TWaveformViewport::MaximumZoom() const {
    // The outer maximum keeps the result at 1 for an empty file. The scroll limit is 2147483647 /
    // 10000 = 214748 in whole numbers.
    return std::max(1.0, std::min(kScrollZoomLimit, double(FState.TotalSamples)));
}

double TWaveformViewport::CappedZoom(double zoom) const {
    return std::min(zoom, MaximumZoom());
}

void TWaveformViewport::Reset(int64_t totalSamples) {
    FState = {totalSamples, 0, totalSamples, 1.0};
    SetScrollBar();
}

void TWaveformViewport::SetParams(int64_t position, int64_t maximum) {
    // The maximum is stored first, because the position is clamped against it. If the position
    // then stays the same, the new maximum alone starts no change handling.
    FMaximum = int32_t(std::clamp<int64_t>(maximum, 0, std::numeric_limits<int32_t>::max()));
    const int32_t clamped = int32_t(std::clamp<int64_t>(position, 0, FMaximum));
    if (clamped == FPosition) return;
    FPosition = clamped;
    if (FTag == 0) ScrollBarChange();
}

void TWaveformViewport::SetPosition(int64_t position) {
    SetParams(position, FMaximum);
}

void TWaveformViewport::SetScrollBar() {
    if (FState.Zoom <= 1) {
        SetParams(0, PageSize);
        return;
    }
    FTag = -1;
    const int64_t maximum = Trunc(FState.Zoom * PageSize);
    if (FPosition > 0) {
        // Keeps the relative place and must be taken before SetParams replaces FMaximum. Going
        // from zoom 2 to 4, position 5000 of 20000 becomes 10000 of 40000.
        const double ratio = double(FPosition) / FMaximum;
        SetParams(Trunc(double(maximum) * ratio), maximum);
    } else {
        SetParams(FPosition, maximum);
    }
    // The last page starts one PageSize before the maximum: at 20000 the position goes no further
    // than 10000.
    if (int64_t(FPosition) + PageSize > FMaximum) SetParams(FMaximum - PageSize, FMaximum);
    // Ends at 0 and does not restore the earlier value, so a caller that had set the tag must set
    // it again for further silent changes.
    FTag = 0;
}

void TWaveformViewport::FollowPosition() {
    FState.ViewSamples = Trunc(double(FState.TotalSamples) / FState.Zoom);
    // With 1000000 samples, zoom 2 and position 5000 of 20000, the view is 500000 samples from
    // 250000.
    FState.ViewStartSample = Trunc(double(FState.TotalSamples * FPosition) / FMaximum);
}

void TWaveformViewport::ScrollBarChange() {
    if (FTag != 0) return;
    int64_t position = FPosition;
    if (FState.Zoom == 1) position = 0;
    if (position + PageSize > FMaximum) position = FMaximum - PageSize;
    // Correcting the position here is part of this same change; it does not
    // start another one.
    FPosition = int32_t(std::clamp<int64_t>(position, 0, FMaximum));
    FollowPosition();
    FRedraw();
}

double TWaveformViewport::MousePosition2XValue(uint32_t x, int32_t width) const {
    if (FState.TotalSamples == 0 || width <= 0) return 0;
    const double total = double(FState.TotalSamples);
    // View start plus the column's share of the visible samples. FMaximum / PageSize is about the
    // zoom, so dividing by its square leaves one division by the zoom. In the example of
    // FollowPosition, column 400 of 800 gives 250000 + 250000 = 500000.
    return total * (double(FPosition) / FMaximum) + total * (double(FMaximum) / PageSize) *
                                                        (double(x) / width) /
                                                        (FState.Zoom * FState.Zoom);
}

int64_t TWaveformViewport::AnchoredPosition(double anchor, int32_t x, int32_t width) const {
    // The inverse of MousePosition2XValue: share 0.5 at column 400 of 800 with maximum 20000 gives
    // 10000 - 5000 = 5000.
    return Trunc(FMaximum * anchor - double(int64_t(PageSize) * x) / width);
}

void TWaveformViewport::MouseDown(int32_t x, int32_t y) {
    FDragging = true;
    FDragStartX = x;
    FDragStartY = y;
    FDragStartPosition = FPosition;
    FDragStartZoom = float(FState.Zoom);
}

void TWaveformViewport::MouseMove(int32_t x, int32_t y, int32_t width) {
    if (!FDragging || FState.TotalSamples == 0 || width <= 0) return;
    // Measured from where the button went down, not from the last move, so repeated events do not
    // add up.
    const int64_t offset = int64_t(x - FDragStartX) * (FMaximum / 1000);
    SetPosition(FDragStartPosition + offset);
    if (y == FDragStartY) return;

    // Moving up 20 pixels adds 1.0 to the zoom held when the button went down.
    const double zoom =
        CappedZoom(std::max(1.0, double(FDragStartZoom) + (FDragStartY - y) * 0.05));
    // Taken while zoom and position still belong together; after the next assignment it would name
    // another sample.
    const double anchor =
        MousePosition2XValue(uint32_t(std::max(FDragStartX, 0)), width) / FState.TotalSamples;
    FState.Zoom = zoom;
    FTag = -1;
    // Placed silently against the old maximum, then again once SetScrollBar has set the new one;
    // the second call may run the change handling.
    SetPosition(AnchoredPosition(anchor, FDragStartX, width));
    FTag = 0;
    SetScrollBar();
    SetPosition(AnchoredPosition(anchor, FDragStartX, width));
    // Takes the horizontal offset out again, since the next move adds it: position 12000 with
    // offset 2000 leaves 10000.
    FDragStartPosition = int32_t(std::clamp<int64_t>(FPosition - offset, INT32_MIN, INT32_MAX));
    FRedraw();
}

void TWaveformViewport::Wheel(int32_t delta, int32_t x, int32_t width) {
    if (FState.TotalSamples == 0 || width <= 0) return;
    const double z0 = FState.Zoom;
    const double z1 = CappedZoom(delta >= 0 ? z0 * 1.25 : std::max(z0 * 0.75, 1.0));
    // Computed once for the whole animation, so rounding in the steps cannot make the anchor
    // drift.
    const double anchor =
        MousePosition2XValue(uint32_t(std::max(x, 0)), width) / FState.TotalSamples;
    for (int step = 1; step <= 11; ++step) {
        FState.Zoom = z0 + step / 11.0 * (z1 - z0);
        FTag = -1;
        SetPosition(AnchoredPosition(anchor, x, width));
        SetScrollBar();
        FTag = 0;
        // With the tag at 0 again, a step that moves the position is drawn at once, which makes
        // the zoom visible as an animation.
        SetPosition(AnchoredPosition(anchor, x, width));
    }
    // Sets the exact target, free of the rounding in the last step. The range is derived even if
    // the position did not move, as at the start of the file.
    FState.Zoom = z1;
    FollowPosition();
    FRedraw();
}

void TWaveformViewport::ShowRange(int64_t viewStartSample, int64_t viewSamples, double zoom) {
    FState.ViewStartSample = viewStartSample;
    FState.ViewSamples = viewSamples;
    FState.Zoom = zoom;
    SetScrollBar();
    FTag = -1;
    // Silent, because the change handling would replace the exact range by one computed from the
    // coarser scroll position. Needs a file with samples, as TotalSamples is the divisor.
    SetPosition(Trunc(double(viewStartSample) / FState.TotalSamples * FMaximum));
    FTag = 0;
}

}  // namespace vm
