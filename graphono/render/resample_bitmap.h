// Copying and scaling pictures; every renderer reduces its supersampled work
// picture to the final size with ResampleBitmapFast and filter 2 (linear).
#pragma once

#include "graphono/render/picture.h"

namespace graphono {

// Attaches the kernel of `filterNumber` (1 box, 2 linear, 3 cosine, 4 spline,
// 5 Mitchell, 6 cubic, 7 Hermite, 8 Albrecht, 9 Lanczos, 10 Gaussian,
// 11 Blackman, 12 Hann, 13 Hamming, 14 sinsh) to `bitmap`. False for any other
// number, leaving the attached kernel as it was.
bool SetKernelResampler(TPicture& bitmap, int filterNumber);

// Makes `dest` an exact copy of `source` (size and pixels).
bool CopyBitmap(const TPicture& source, TPicture& dest);

// Fits a source size into the box width x height keeping its aspect; with
// `onlyShrink` a source smaller than the box in both dimensions keeps its size.
void FitSize(int sourceWidth, int sourceHeight, bool onlyShrink, int& width, int& height);

// Scales `source` to width x height into `dest` with the filter's kernel,
// filtering the four channels alike: where nothing was drawn on a
// transparent background the background's colour stays, and edges fade
// into it.
// keepAspect fits the picture into the box (FitSize); center makes `dest`
// the whole box with the picture centred in it on transparent black;
// onlyShrink (without center) copies a source smaller than the box as it is.
// `source` and `dest` may be the same picture.
bool ResampleBitmap(const TPicture& source, int width, int height, TPicture& dest, bool keepAspect,
                    bool onlyShrink, bool center, int filterNumber);

// As ResampleBitmap without the private copy of the source; throws
// std::invalid_argument when `source` and `dest` are the same picture.
// `stripes` threads share the rows of `dest` (stripes.h); the pixels are the
// same however many there are.
bool ResampleBitmapFast(TPicture& source, int width, int height, TPicture& dest, bool keepAspect,
                        bool onlyShrink, bool center, int filterNumber, int stripes = 1);

}  // namespace graphono
