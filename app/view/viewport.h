// Which samples the waveform view shows, and the scroll bar that moves it.
//
// The scroll bar counts 10000 units per visible page; its maximum grows with
// the zoom so that the thumb covers the visible share of the file. The view
// keeps the scroll bar's numbers itself and the widget mirrors them, so every
// rule about them (the tag that marks the program's own changes, which
// change runs the change handling) is decided here and can be tested without
// a display.
#pragma once

#include <cstdint>
#include <functional>

namespace vm {

struct TViewState {
    int64_t TotalSamples = 0;     // samples per channel of the loaded file
    int64_t ViewStartSample = 0;  // first sample shown
    int64_t ViewSamples = 0;      // samples shown across the image's width
    double Zoom = 1.0;            // 1 shows the whole file
};

class TWaveformViewport {
  public:
    static constexpr int32_t PageSize = 10000;
    // One arrow press moves a tenth of the visible page.
    static constexpr int32_t ArrowStep = PageSize / 10;

    // `redraw` is UpdateGraphono: called wherever the view changed and must
    // be drawn again.
    explicit TWaveformViewport(std::function<void()> redraw);

    const TViewState& State() const { return FState; }
    int32_t Position() const { return FPosition; }
    int32_t Maximum() const { return FMaximum; }
    bool Dragging() const { return FDragging; }

    // The largest zoom the view allows. The scroll bar's maximum,
    // Trunc(Zoom x 10000), has to stay a 32-bit number and at least one
    // sample has to be shown, so the zoom stops at the smaller of
    // (2^31 - 1) / 10000 and the file's sample count.
    double MaximumZoom() const;

    // A newly loaded file: the whole of it at zoom 1. Does not draw.
    void Reset(int64_t totalSamples);

    // Brings the maximum and the position in line with the zoom.
    void SetScrollBar();

    // The scroll bar's position as the toolkit sets it: kept within 0 ..
    // maximum, and when it really changes while the tag is 0 the change
    // handling runs (and redraws).
    void SetPosition(int64_t position);

    // The scroll bar's change handling: the view follows the position.
    void ScrollBarChange();

    // The sample position under image column x.
    double MousePosition2XValue(uint32_t x, int32_t width) const;

    // Dragging on the image: horizontally it scrolls by maximum div 1000
    // units per pixel (the whole file per 1000 pixels, at any zoom);
    // vertically it zooms, 0.05 per pixel, around the column where the
    // button went down.
    void MouseDown(int32_t x, int32_t y);
    void MouseMove(int32_t x, int32_t y, int32_t width);
    void MouseUp() { FDragging = false; }

    // One wheel notch at column x: x 1.25 up, x 0.75 down (not below 1),
    // animated in 11 steps around the sample under the pointer.
    void Wheel(int32_t delta, int32_t x, int32_t width);

    // Shows the given range with its zoom (a detection being browsed to):
    // the scroll bar follows without running its change handling. Does not
    // draw.
    void ShowRange(int64_t viewStartSample, int64_t viewSamples, double zoom);

  private:
    void SetParams(int64_t position, int64_t maximum);
    // The position that keeps the sample under column x (a share `anchor` of
    // the file) under that column.
    int64_t AnchoredPosition(double anchor, int32_t x, int32_t width) const;
    double CappedZoom(double zoom) const;
    void FollowPosition();

    std::function<void()> FRedraw;
    TViewState FState;
    int32_t FPosition = 0;
    int32_t FMaximum = PageSize;
    int32_t FTag = 0;
    bool FDragging = false;
    int32_t FDragStartX = 0, FDragStartY = 0;
    int32_t FDragStartPosition = 0;
    float FDragStartZoom = 1.0f;
};

}  // namespace vm
