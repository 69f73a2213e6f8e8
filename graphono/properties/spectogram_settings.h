// The settings of a spectrogram picture, their defaults, and the rules their
// values must keep to be drawn at all. The spectrogram object, the exports,
// the renderer and the `graphono spectrogram` command all judge a request by
// these, so a value the command refuses is one the library would refuse too.
//
// Header-only, like the picture table beside it.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "graphono.h"
#include "vorimend/numeric.h"

namespace graphono {

// The FFT flags of the audio library a spectrogram accepts: 256 << code
// samples for the flags 0x80000000 + code, code 0 to 7.
inline constexpr uint32_t kSpectogramFFTFirst = 0x80000000u;
inline constexpr uint32_t kSpectogramFFTLast = 0x80000007u;
inline constexpr int32_t kSpectogramShortestFFT = 256;
inline constexpr int32_t kSpectogramLongestFFT = 32768;

constexpr bool IsSpectogramFFTSize(uint32_t fftSize) {
    return fftSize >= kSpectogramFFTFirst && fftSize <= kSpectogramFFTLast;
}

// The FFT length a flag stands for; 1024 for any value outside the table.
constexpr int32_t SpectogramFFTLength(uint32_t fftSize) {
    return IsSpectogramFFTSize(fftSize)
               ? kSpectogramShortestFFT << static_cast<int>(fftSize - kSpectogramFFTFirst)
               : 1024;
}

// The flag of an FFT length 256, 512 ... 32768; none for any other length.
constexpr std::optional<uint32_t> SpectogramFFTSizeOfLength(int64_t length) {
    for (uint32_t flag = kSpectogramFFTFirst; flag <= kSpectogramFFTLast; ++flag)
        if (SpectogramFFTLength(flag) == length) return flag;
    return std::nullopt;
}

// The FFT bin of a frequency: Round(frequency x fftLength / sampleRate), the
// product in 32 bits and the division in double precision, lowered to the
// last bin but one (fftLength / 2 - 1) when larger. A product beyond 32 bits
// is an overflow, not a wrapped negative bin.
inline int32_t FrequencyToBin(int32_t frequency, int32_t fftLength, uint32_t sampleRate) {
    int32_t product = 0;
    if (__builtin_mul_overflow(frequency, fftLength, &product))
        throw vm::NumericError("Integer overflow");
    const int64_t bin = vm::Round(vm::CheckedDivide(product, sampleRate));
    const int64_t highest = vm::Round(fftLength / 2.0 - 1);
    return static_cast<int32_t>(bin > highest ? highest : bin);
}

// A picture's drawing area, in picture pixels.
struct TSpectogramRect {
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Width = 0;
    int64_t Height = 0;
};

// The area inside a border of `margin` pixels on all four sides. Counted in
// 64 bits, so a margin far beyond the picture gives a negative size rather
// than a wrapped one.
constexpr TSpectogramRect MarginRect(int32_t width, int32_t height, int32_t margin) {
    return {margin, margin, int64_t{width} - 2 * int64_t{margin},
            int64_t{height} - 2 * int64_t{margin}};
}

// The settings a host gives a spectrogram object, as one table: each row
// names the object's field and gives its default and help. The settings
// below take their defaults from it, and the automation type information its
// defaults and help, so a new object starts as its type library says.
struct TSpectogramSetting {
    const char* Name;  // the object's field
    double Default;
    bool Hex;  // shown in hexadecimal: a colour or a flag
    const char* Help;
};

inline constexpr TSpectogramSetting SpectogramSettings[] = {
    // clang-format off
    {"Width", 1280, false, "picture width; 0: one column per FFT frame"},
    {"Height", 720, false, "picture height"},
    {"BackgroundColor", 0xFF000000u, true, "background, ARGB"},
    {"StartHue", 0.6, false, "hue of silence, 0 to 1 round the colour circle"},
    {"HueDivider", 1.0, false, "divider of the magnitude's hue"},
    {"FrequencyLimit", 5000, false, "highest frequency shown (Hz)"},
    {"FFTSize", 0x80000003u, true, "the FFT flag of the audio library (2048 samples)"},
    {"Quantize", 0, false, "write an 8-bit palette PNG instead of 32-bit with alpha"},
    {"Margin", 5, false, "border on all four sides, in pixels"},
    {"AALevel", 1, false, "supersampling factor, 1 or more"},
    {"User", 0, false, "value passed back to every callback"},
    {"Async", 0, false, "render on a worker and deliver through the callback"},
    // clang-format on
};

// The row of a field; naming a field the table lacks does not compile.
consteval const TSpectogramSetting& SpectogramSetting(std::string_view name) {
    for (const TSpectogramSetting& s : SpectogramSettings)
        if (name == s.Name) return s;
    throw "no such spectrogram setting";
}

template <typename T>
consteval T SpectogramDefault(std::string_view name) {
    if constexpr (std::is_same_v<T, bool>)
        return SpectogramSetting(name).Default != 0.0;
    else
        return static_cast<T>(SpectogramSetting(name).Default);
}

// The values a spectrogram is drawn with, as a new spectrogram object holds
// them.
struct TSpectogramSettings {
    int32_t Width = SpectogramDefault<int32_t>("Width");
    int32_t Height = SpectogramDefault<int32_t>("Height");
    TColor32 BackgroundColor = SpectogramDefault<TColor32>("BackgroundColor");
    float StartHue = SpectogramDefault<float>("StartHue");
    float HueDivider = SpectogramDefault<float>("HueDivider");
    int32_t FrequencyLimit = SpectogramDefault<int32_t>("FrequencyLimit");
    uint32_t FFTSize = SpectogramDefault<uint32_t>("FFTSize");
    int32_t Quantize = SpectogramDefault<int32_t>("Quantize");
    int32_t Margin = SpectogramDefault<int32_t>("Margin");
    int32_t AALevel = SpectogramDefault<int32_t>("AALevel");
    int64_t User = SpectogramDefault<int64_t>("User");
    bool Async = SpectogramDefault<bool>("Async");
    TProgressCallback NativeProgressCallback = nullptr;
    TAsyncThreadCallback AsyncCallback = nullptr;
};

// Why a spectrogram with these values cannot be drawn, whatever the source;
// empty when it can. Each refused value would make the drawing read or write
// outside the picture or the magnitudes of a frame, or divide by zero:
//  - an FFT flag outside the table (the individual-channel flag among them,
//    which asks for a frame per channel),
//  - a frequency limit below 1 Hz, or one whose product with the FFT length
//    leaves 32 bits,
//  - a hue divider of 0 or hues that are not finite,
//  - a supersampling level below 1,
//  - an area that does not lie inside the picture, is not at least 2 rows
//    high, or (unless `width` is 0, which sizes the picture by the source)
//    not at least 1 column wide.
inline std::string SpectogramProblem(int32_t width, int32_t height, const TSpectogramRect& area,
                                     int32_t aaLevel, float startHue, float hueDivider,
                                     int32_t frequencyLimit, uint32_t fftSize) {
    if (!IsSpectogramFFTSize(fftSize)) return "the FFT size is not one of 256, 512 ... 32768";
    int32_t product = 0;
    if (frequencyLimit < 1 ||
        __builtin_mul_overflow(frequencyLimit, SpectogramFFTLength(fftSize), &product))
        return "the frequency limit must lie between 1 Hz and 2147483647 / the FFT length (" +
               std::to_string(INT32_MAX / SpectogramFFTLength(fftSize)) + " Hz)";
    if (hueDivider == 0.0f || !std::isfinite(hueDivider) || !std::isfinite(startHue))
        return "the hue divider must not be 0, and both hue values must be numbers";
    if (aaLevel < 1) return "the anti-aliasing level must be at least 1";
    if (width < 0 || height < 0) return "the picture size must not be negative";
    if (area.Left < 0 || area.Top < 0) return "the margin must not be negative";
    if (area.Height < 2 || area.Top + area.Height > height)
        return "the picture must leave at least 2 rows inside its margins";
    if (width != 0 && (area.Width < 1 || area.Left + area.Width > width))
        return "the picture must leave at least 1 column inside its margins";
    return {};
}

// A request block that gives a new spectrogram object these settings (the
// file names, callbacks and User are left for the host to fill).
inline TSpectogramRequest SpectogramRequestOf(const TSpectogramSettings& s) {
    TSpectogramRequest r{};
    r.Width = s.Width;
    r.Height = s.Height;
    r.BackgroundColor = s.BackgroundColor;
    r.StartHue = s.StartHue;
    r.HueDivider = s.HueDivider;
    r.FrequencyLimit = s.FrequencyLimit;
    r.FFTSize = s.FFTSize;
    r.Quantize = s.Quantize;
    // The block carries the border plus 1; a negative border stays negative.
    r.MarginPlusOne = s.Margin >= 0 ? s.Margin + 1 : -1;
    r.AALevel = s.AALevel;
    r.Async = s.Async ? 1 : 0;
    return r;
}

inline std::string SpectogramProblem(const TSpectogramSettings& s) {
    return SpectogramProblem(s.Width, s.Height, MarginRect(s.Width, s.Height, s.Margin), s.AALevel,
                             s.StartHue, s.HueDivider, s.FrequencyLimit, s.FFTSize);
}

}  // namespace graphono
