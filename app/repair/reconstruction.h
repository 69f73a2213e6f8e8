// Rebuilding one stretch of a channel from the samples around it: a cubic
// Bezier curve that continues the waveform's slope on both sides, with the
// sines measured just before the stretch laid over it.
//
// The curve is worked out on an integer canvas of 16383 rows, as if drawn on
// a bitmap: +1.0 is row 0, 0.0 row 8191, -1.0 row 16382. Every rebuilt sample
// is therefore quantised to a step of 1/8191.5.
#pragma once

#include <cstdint>
#include <vector>

#include "app/document/sample_points.h"
#include "app/document/vorimend_stream.h"

namespace vm {

// One canvas row per sample of a stretch.
using TBezierValues = std::vector<int32_t>;

// The rebuilt stretch of `Distortion` (PositionStart up to, not including,
// PositionEnd) as canvas rows. ScanLength is the number of samples whose
// slope is measured on each side; FFTModulation scales the laid-over sines
// (0 gives the bare curve). Reads the channel's current samples and moves
// the position of its decoding stream; changes no sample. Throws
// vm::NumericError for a ScanLength of 0 (and any other division by zero or
// overflow) and std::out_of_range for a stretch outside the channel.
TBezierValues CalculateBezierValues(TVorimendStream& Stream, const TSamplePoints& Distortion,
                                    int32_t ScanLength, float FFTModulation);

// The sample value of a canvas row.
float BezierValueToSample(int32_t y);

// Rebuilds the stretch in the channel's samples. Any failure leaves the
// samples as they are and is not reported: a fix that cannot be computed is
// simply not applied.
void FixDistortion(TVorimendStream& Stream, const TSamplePoints& Distortion, int32_t ScanLength,
                   float FFTModulation);

// Rebuilds every listed stretch of at most MaxLength samples, in list order,
// each from the samples as the ones before it left them; records that cover
// no sample (end equal to start) are passed over. The list stays as it is.
// Errors end the run and reach the caller; stretches done stay done.
void FixAllDistortions(TVorimendStream& Stream, int32_t MaxLength, int32_t ScanLength,
                       float FFTModulation);

}  // namespace vm
