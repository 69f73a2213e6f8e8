#include "app/repair/reconstruction.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "vorimend/numeric.h"
#include "vorimend_audio.h"

namespace vm {

namespace {

constexpr int32_t CanvasHeight = 16383;
constexpr int32_t Half = CanvasHeight / 2;
constexpr double HalfHeight = CanvasHeight / 2.0;

// The curve leaves and reaches its end points over this many samples, and
// the measured slope is spread over as many.
constexpr int32_t HandleOffset = 5;
constexpr int32_t SlopeDivisor = 5;

// The spectrum laid over the curve describes this many samples before the
// stretch; shorter stretches than MinCurveLength are drawn as straight lines.
constexpr int64_t SpectrumSamples = 256;
constexpr int32_t SpectrumBins = 128;
constexpr int32_t MinCurveLength = 4;
constexpr double Pi = 3.141592653589793;

int32_t ToInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw NumericError("Integer overflow");
    return static_cast<int32_t>(value);
}

int32_t Trunc32(double x) {
    return ToInt32(Trunc(x));
}
int32_t Round32(double x) {
    return ToInt32(Round(x));
}

// The canvas row of a sample value; values beyond +-1.0 leave the canvas and
// are used as they are.
int32_t Row(double value) {
    return Trunc32(Half - value * Half);
}

// The stretch's length from the low 32 bits of its two positions.
int32_t StretchLength(const TSamplePoints& stretch) {
    return static_cast<int32_t>(static_cast<uint32_t>(stretch.PositionEnd) -
                                static_cast<uint32_t>(stretch.PositionStart));
}

// The channel's samples with the range check that keeps a stray record from
// reading outside them.
class Samples {
  public:
    explicit Samples(const TVorimendStream& stream)
        : FData(stream.SampleData), FCount(stream.SampleCount()) {}

    int64_t Count() const { return FCount; }
    double operator[](int64_t index) const {
        if (index < 0 || index >= FCount)
            throw std::out_of_range("sample " + std::to_string(index) + " is outside the channel");
        return FData[index];
    }

  private:
    const float* FData;
    int64_t FCount;
};

// The mean drop from the start sample to the samples before it. Index 0 is
// never used, and the divisor stays ScanLength however many samples there
// were.
float SlopeBefore(const Samples& s, int64_t start, int32_t scanLength) {
    float sum = 0.0f;
    int64_t j = start;
    for (int64_t step = 0; step <= scanLength && j > 0; ++step, --j)
        sum = ToSingle(sum + (s[start] - s[j]));
    return ToSingle(CheckedDivide(sum, scanLength));
}

// The same after the stretch, from its end sample on.
float SlopeAfter(const Samples& s, int64_t end, int32_t scanLength) {
    float sum = 0.0f;
    int64_t j = end;
    for (int64_t step = 0; step <= scanLength && j < s.Count(); ++step, ++j)
        sum = ToSingle(sum + (s[end] - s[j]));
    return ToSingle(CheckedDivide(sum, scanLength));
}

// Stretches too short for a curve: a straight line that advances one step
// per sample, so that the last sample carries the end value.
TBezierValues StraightLine(const TSamplePoints& stretch, int32_t len) {
    const float step =
        ToSingle(CheckedDivide(double(stretch.PositionEndValue) - stretch.PositionStartValue, len));
    TBezierValues values(static_cast<size_t>(len));
    for (int32_t i = 0; i < len; ++i)
        values[size_t(i)] = Row(stretch.PositionStartValue + double(step) * (i + 1));
    return values;
}

struct TPoint {
    int32_t x, y;
};

// The curve sampled at t = 0, 0.01, ... while t stays at or below 1; the
// accumulated 0.01 passes 1 after a hundred steps, so t = 1 itself is never
// evaluated. Each point's row is carried to every entry from its x on: a
// staircase that follows the curve.
TBezierValues BezierCurve(TPoint p0, TPoint p1, TPoint p2, TPoint p3) {
    TBezierValues values(size_t(p3.x), 0);
    for (double t = 0.0; t <= 1.0; t = t + 0.01) {
        const double u = 1.0 - t;
        const double u2 = u * u, u3 = u * u * u;
        const double t2 = t * t, t3 = t * t * t;
        const int32_t x =
            Round32(p0.x * u3 + (3 * p1.x) * u2 * t + (3 * p2.x) * u * t2 + p3.x * t3);
        const int32_t y =
            Round32(p0.y * u3 + (3 * p1.y) * u2 * t + (3 * p2.y) * u * t2 + p3.y * t3);
        if (x >= 0 && x <= p3.x - 1)
            for (size_t i = size_t(x); i < values.size(); ++i) values[i] = y;
    }
    // Row 0 is what a bitmap's untouched first row would read; such entries
    // take their neighbours' rows.
    const size_t last = values.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        if (values[i] != 0) continue;
        if (i == 0)
            values[i] = values[1];
        else if (i == last)
            values[i] = values[i - 1];
        else
            values[i] = (values[i - 1] + values[i + 1]) / 2;
    }
    return values;
}

// Lays a sine for every bin of the spectrum of the 256 samples before the
// stretch over the curve, from the lowest bin whose period fits about twice
// into the stretch up to the highest. Reads the samples as they are now, so
// a repair just before this stretch is part of the measurement.
void ApplyFFTModulation(TVorimendStream& stream, int64_t start, int32_t len, float fftModulation,
                        TBezierValues& values) {
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(stream.Channel, &info))
        throw std::runtime_error("The channel's decoding stream is not available (error " +
                                 std::to_string(BASS_ErrorGetCode()) + ")");
    const int64_t freq = info.freq;
    std::array<float, SpectrumBins> magnitudes{};
    if (!BASS_ChannelSetPosition(stream.Channel, QWORD(start - SpectrumSamples) * 4,
                                 BASS_POS_BYTE) ||
        BASS_ChannelGetData(stream.Channel, magnitudes.data(), BASS_DATA_FFT256) == DWORD(-1))
        throw std::runtime_error("The spectrum before the stretch could not be read (error " +
                                 std::to_string(BASS_ErrorGetCode()) + ")");

    const int64_t lowestFrequency = Div<int64_t>(freq, len / 2);
    int64_t lowestBin = Round(CheckedDivide(double(256 * lowestFrequency), double(freq)));
    if (lowestBin > SpectrumBins - 1) lowestBin = SpectrumBins - 1;
    if (lowestBin < 1) lowestBin = 1;

    // Each sine fades in and out over a tenth of the stretch, so that the
    // rebuilt stretch meets its neighbours on the curve's end points.
    const int32_t fadeLength = Trunc32(len * 0.1);
    std::vector<float> wave(static_cast<size_t>(len));
    for (int64_t b = lowestBin; b < SpectrumBins; ++b) {
        const int64_t fb = Round(double(b * freq) / 256.0);
        const float a = ToSingle(magnitudes[size_t(b)] * 0.25);
        const double halfPeriod = CheckedDivide(CheckedDivide(double(freq), double(fb)), 2.0);
        const double amplitude = CheckedFinite(double(a) * CanvasHeight * fftModulation);
        for (int32_t k = 0; k < len; ++k)
            wave[size_t(k)] = ToSingle(std::sin((fb / 2.0 + k) / halfPeriod * Pi) * amplitude);
        if (fadeLength > 0) {
            for (int32_t j = len - 1; j >= len - 1 - fadeLength; --j)
                wave[size_t(j)] *= ToSingle(1.0 - double(j - len + 1 + fadeLength) / fadeLength);
            for (int32_t j = 0; j <= fadeLength; ++j)
                wave[size_t(j)] *= ToSingle(double(j) / fadeLength);
        }
        // Rows are whole numbers: every bin's contribution is cut on its own.
        for (int32_t k = 0; k < len; ++k)
            values[size_t(k)] = Trunc32(values[size_t(k)] + double(wave[size_t(k)]));
    }
}

void WriteStretch(TVorimendStream& stream, int64_t start, const TBezierValues& values) {
    for (size_t i = 0; i < values.size(); ++i)
        stream.SampleData[start + int64_t(i)] = BezierValueToSample(values[i]);
}

}  // namespace

TBezierValues CalculateBezierValues(TVorimendStream& Stream, const TSamplePoints& Distortion,
                                    int32_t ScanLength, float FFTModulation) {
    const Samples s(Stream);
    const int32_t len = StretchLength(Distortion);
    const int64_t start = Distortion.PositionStart;
    if (len < 0 || start < 0 || start + len > s.Count())
        throw std::out_of_range("the stretch lies outside the channel");

    const float slopeBefore = SlopeBefore(s, start, ScanLength);
    const float slopeAfter = SlopeAfter(s, Distortion.PositionEnd, ScanLength);
    if (len < MinCurveLength) return StraightLine(Distortion, len);

    const float startValue = Distortion.PositionStartValue;
    const float endValue = Distortion.PositionEndValue;
    const TPoint p0{0, Row(startValue)};
    const TPoint p1{HandleOffset, Row(startValue + double(slopeBefore) / SlopeDivisor)};
    const TPoint p2{len - HandleOffset, Row(endValue + double(slopeAfter) / SlopeDivisor)};
    const TPoint p3{len, Row(endValue)};
    TBezierValues values = BezierCurve(p0, p1, p2, p3);
    if (start >= SpectrumSamples) ApplyFFTModulation(Stream, start, len, FFTModulation, values);
    return values;
}

float BezierValueToSample(int32_t y) {
    return ToSingle((Half - int64_t(y)) / HalfHeight);
}

void FixDistortion(TVorimendStream& Stream, const TSamplePoints& Distortion, int32_t ScanLength,
                   float FFTModulation) {
    try {
        WriteStretch(Stream, Distortion.PositionStart,
                     CalculateBezierValues(Stream, Distortion, ScanLength, FFTModulation));
    } catch (...) {
        // A fix that cannot be computed is left out without a word; the
        // commands count it all the same.
    }
}

void FixAllDistortions(TVorimendStream& Stream, int32_t MaxLength, int32_t ScanLength,
                       float FFTModulation) {
    const TSamplePointsList& list = *Stream.Distortions;
    const int32_t n = list.Count();
    for (int32_t i = 0; i < n; ++i) {
        const TSamplePoints& distortion = list.Get(i);
        // A record whose end is its start covers no sample: there is nothing
        // to rebuild, and its straight line would divide by its length.
        const int32_t length = StretchLength(distortion);
        if (length > MaxLength || length == 0) continue;
        WriteStretch(Stream, distortion.PositionStart,
                     CalculateBezierValues(Stream, distortion, ScanLength, FFTModulation));
    }
}

}  // namespace vm
