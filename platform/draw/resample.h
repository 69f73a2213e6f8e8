// Kernel resampling: scaling a picture into a rectangle of another with a
// separable two-pass filter. Enlarging interpolates with the kernel as it is;
// shrinking widens it by the reduction factor, so every source pixel counts
// and the reduction is smooth.
#pragma once

#include <optional>
#include <vector>

#include "platform/draw/bitmap32.h"

namespace vm::draw {

// Numbered as the picture library's filter numbers.
enum class Kernel {
    Box = 1,
    Linear,  // triangle
    Cosine,
    Spline,  // cubic B-spline
    Mitchell,
    Cubic,  // Catmull-Rom
    Hermite,
    Albrecht,  // sinc with a 3-term minimum-sidelobe cosine window
    Lanczos,   // 3 lobes
    Gaussian,
    Blackman,  // sinc with a Blackman window
    Hann,      // sinc with a Hann window
    Hamming,   // sinc with a Hamming window
    Sinsh,     // sin(pi x) / sinh(pi x)
};

std::optional<Kernel> KernelFromNumber(int number);

// Half-width of the kernel at scale 1, in source pixels.
double KernelSupport(Kernel kernel);
double KernelValue(Kernel kernel, double x);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// How colours are filtered where pixels are partly transparent. Where every
// pixel is opaque both give the same result.
enum class AlphaWeighting {
    // Colours weighted by alpha, so transparent pixels do not darken their
    // neighbours: right for a picture composited over something else.
    Premultiplied,
    // All four channels filtered alike, so transparent pixels lend their
    // colour: a picture drawn on a transparent background keeps that
    // background's colour, and its edges fade into it for a viewer that
    // ignores alpha.
    Straight,
};

// Draws all of `source` scaled into `area` of `dest`, replacing those pixels;
// the parts of `area` outside `dest` are skipped. `source` and `dest` must be
// different pictures.
void Resample(const Bitmap32& source, Bitmap32& dest, Rect area, Kernel kernel,
              AlphaWeighting weighting = AlphaWeighting::Premultiplied);

namespace resample_detail {

// The blue, green, red and alpha of one pixel, in the order of its bytes in
// memory, filtered together: one vector operation per tap instead of four.
// The colours are premultiplied by alpha (0..1) unless filtered straight.
using Vec4 = float __attribute__((vector_size(16)));

// Which source pixels feed each output pixel along one axis, and how much.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> offset;
    std::vector<float> weights;
};

// The ways RowResampler can filter, all giving the same pixels: one output at
// a time, as the reference; across a row, passing over what equals the row
// before and filtering neighbours that share their weights together, in
// 128-bit vectors; or that in 256-bit vectors, where the processor has them,
// which also filter down eight outputs at a time.
enum class Method { PerOutput, Paired, PairedWide };
Method FastestMethod();

}  // namespace resample_detail

// As Resample, for the rows `firstRow` .. `endRow` - 1 of `area` only: each
// is computed exactly as Resample computes it, so threads that share the rows
// out between them make the same picture as one thread.
void ResampleRows(const Bitmap32& source, Bitmap32& dest, Rect area, Kernel kernel,
                  AlphaWeighting weighting, int firstRow, int endRow);

// The rows `firstRow` .. `endRow` - 1 of ResampleRows from a source picture
// of sourceWidth x sourceHeight that is handed over a row at a time, top to
// bottom, so that it never has to exist whole: each output row is computed
// exactly as ResampleRows computes it, as soon as the last source row it
// needs has come.
class RowResampler {
  public:
    RowResampler(int sourceWidth, int sourceHeight, Bitmap32& dest, Rect area, Kernel kernel,
                 AlphaWeighting weighting, int firstRow, int endRow);
    ~RowResampler();
    RowResampler(const RowResampler&) = delete;
    RowResampler& operator=(const RowResampler&) = delete;

    // The source rows the outputs need: FirstSourceRow() .. EndSourceRow() - 1
    // (none when there is nothing to compute).
    int FirstSourceRow() const { return firstSource_; }
    int EndSourceRow() const { return endSource_; }
    // Takes the next source row (sourceWidth pixels), FirstSourceRow() first,
    // and writes every output row it completes.
    void Push(const Color32* row);
    // Starts over on the output rows `firstRow` .. `endRow` - 1 of the same
    // picture, as a resampler made for them would, keeping what the rows
    // share: the horizontal taps and the buffers. A thread that reduces
    // several runs of rows one after the other thus builds and allocates
    // them once.
    void Restart(int firstRow, int endRow);

    // FastestMethod() unless set; for comparing the methods, before the
    // first row is pushed.
    void SetMethod(resample_detail::Method method) { method_ = method; }

  private:
    resample_detail::Vec4* RingRow(int y);
    void Emit(int output);

    Bitmap32& dest_;
    Rect area_;
    int sourceHeight_ = 0;
    Kernel kernel_;
    bool straight_;
    resample_detail::Method method_;
    int fromX_ = 0;
    int fromY_ = 0;
    int outWidth_ = 0;
    int outputs_ = 0;
    int firstSource_ = 0;
    int endSource_ = 0;
    int nextSource_ = 0;
    int next_ = 0;
    int ringRows_ = 1;
    resample_detail::Taps columns_;
    resample_detail::Taps rows_;
    std::vector<resample_detail::Vec4> ring_;
    std::vector<resample_detail::Vec4> line_;
    std::vector<float> opaqueRow_;
    // Whether output i + 1 has as many taps as output i, with the same weights.
    std::vector<char> pairsWithNext_;
    // Where the source pixels that each group of outputs reads end.
    std::vector<int> groupEnds_;
    // The last row pushed, and whether its filtered row is still in the ring.
    std::vector<Color32> previous_;
    bool previousInRing_ = false;
    std::vector<const resample_detail::Vec4*> emitRows_;
};

}  // namespace vm::draw
