// Kernel resampling: scaling a picture into a rectangle of another with a
// separable two-pass filter. Enlarging interpolates with the kernel as it is;
// shrinking widens it by the reduction factor, so every source pixel counts
// and the reduction is smooth.
#pragma once

#include <optional>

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

// As Resample, for the rows `firstRow` .. `endRow` - 1 of `area` only: each
// is computed exactly as Resample computes it, so threads that share the rows
// out between them make the same picture as one thread.
void ResampleRows(const Bitmap32& source, Bitmap32& dest, Rect area, Kernel kernel,
                  AlphaWeighting weighting, int firstRow, int endRow);

}  // namespace vm::draw
