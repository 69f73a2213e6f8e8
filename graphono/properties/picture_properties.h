// The settings of a waveform picture, as one table. Each row names a setting
// and gives its type, default, range and help, the field of the picture
// object it fills and the field of the request block it is read from. The
// picture object takes its defaults and setter rules from here, the exports
// copy the request block by it, `graphono picture` makes its options of it,
// and the automation layer reads the types from it.
//
// Header-only, so that hosts built over the C ABI alone (the command, the
// benchmarks) share it without linking the library's internals.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "graphono.h"

namespace graphono {

// The values a waveform request is drawn with, named as the object's fields.
// A new value holds every property's default.
struct TPictureSettings {
    TPictureSettings();

    int32_t GraphicsWidth;
    int32_t GraphicsHeight;
    TColor32 GraphicsTopColor;
    TColor32 GraphicsBottomColor;
    TColor32 GraphicsBackgroundColor;
    TColor32 GraphicsCaptionColor;
    TColor32 GraphicsFrameTopColor;
    TColor32 GraphicsFrameBottomColor;
    TColor32 GraphicsCenterLineColor;
    std::u16string Caption;
    int32_t AALevel;
    int32_t Quantize;
    int32_t Mode;
    int64_t StartSample;
    int64_t Samples;
    float PenSize;
    int32_t Frame;
    float AmplitudeScale;
    int32_t ShortModeSamplesTreshold;
    int32_t CenterLine;
    uint64_t User;
    TProgressCallback NativeProgressCallback;
    TAsyncThreadCallback AsyncCallback;
    TColorCallback ColorCallback;
    bool Async;
    uint32_t ThreadCount;
};

enum class TPropertyType { Int32, Int64, UInt32, UInt64, Float32, Color, Text, Flag, Callback };

// How a setter stores its value.
enum class TStoreRule {
    AsGiven,
    // Exactly 0 is stored as 1: a host that leaves the field empty gets an
    // unscaled picture rather than a flat line.
    ZeroMeansOne,
};

// Which exports read a field of the request block.
enum TExportMask : unsigned {
    PictureExport = 1,  // Graphono_CreatePicture
    HandleExport = 2,   // Graphono_CreatePictureHandle
    BothExports = PictureExport | HandleExport,
};

// A setting's field in the object and the request block's field it is read
// from.
template <typename Value, typename Block>
struct TField {
    Value TPictureSettings::*Setting;
    Block TGraphonoRequest::*Request;
};

using TPropertyField = std::variant<
    TField<int32_t, int32_t>, TField<int64_t, int64_t>, TField<uint32_t, uint32_t>,
    TField<uint64_t, uint64_t>, TField<float, float>, TField<bool, int32_t>,
    TField<std::u16string, const GRAPHONO_CHAR16*>, TField<TProgressCallback, TProgressCallback>,
    TField<TAsyncThreadCallback, TAsyncThreadCallback>, TField<TColorCallback, TColorCallback>>;

struct TPictureProperty {
    const char* Name;  // the object's field
    TPropertyType Type;
    double Default;
    double Minimum;  // the range a request accepts
    double Maximum;
    const char* Help;
    const char* DefaultMeaning;  // what the default stands for, or null
    const char* Option;          // `graphono picture` option without "--", or null
    const char* Argument;        // the option's argument; null: a switch that sets 1
    TStoreRule Rule;
    unsigned Exports;
    TPropertyField Field;
};

namespace property_table {

template <typename Value, typename Block>
constexpr TPropertyField Field(Value TPictureSettings::*setting, Block TGraphonoRequest::*request) {
    return TField<Value, Block>{setting, request};
}

template <typename T>
constexpr double Lowest = static_cast<double>(std::numeric_limits<T>::lowest());
template <typename T>
constexpr double Highest = static_cast<double>(std::numeric_limits<T>::max());

using S = TPictureSettings;
using R = TGraphonoRequest;
using enum TPropertyType;
using enum TStoreRule;

// In the order `graphono picture --help` lists them. Setters store any value
// of the type; the ranges are those the request methods accept.
inline constexpr TPictureProperty Rows[] = {
    // clang-format off
    // Name, type, default, range, help, meaning of the default, option, argument, rule, exports, fields
    {"Mode", Int32, 0, 0, 11, "rendering mode 0 to 11", nullptr, "mode", "N",
     AsGiven, BothExports, Field(&S::Mode, &R::Mode)},
    {"GraphicsWidth", Int32, 1280, Lowest<int32_t>, Highest<int32_t>, "picture width", nullptr, "width", "PX",
     AsGiven, BothExports, Field(&S::GraphicsWidth, &R::Width)},
    {"GraphicsHeight", Int32, 720, Lowest<int32_t>, Highest<int32_t>, "picture height", nullptr, "height", "PX",
     AsGiven, BothExports, Field(&S::GraphicsHeight, &R::Height)},
    {"StartSample", Int64, 0, Lowest<int64_t>, Highest<int64_t>, "first sample frame drawn", nullptr, "start", "FRAME",
     AsGiven, BothExports, Field(&S::StartSample, &R::StartSample)},
    {"Samples", Int64, 0, Lowest<int64_t>, Highest<int64_t>, "sample frames drawn", "to the end", "samples", "N",
     AsGiven, BothExports, Field(&S::Samples, &R::Samples)},
    {"AALevel", Int32, 4, Lowest<int32_t>, Highest<int32_t>, "anti-aliasing: drawn N times larger, then reduced", nullptr, "aa", "N",
     AsGiven, BothExports, Field(&S::AALevel, &R::AALevel)},
    {"GraphicsTopColor", Color, 0xFF9999FF, 0, Highest<uint32_t>, "colour at the top of the waveform", nullptr, "top", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsTopColor, &R::TopColor)},
    {"GraphicsBottomColor", Color, 0xFF0000FF, 0, Highest<uint32_t>, "colour at the bottom of the waveform", nullptr, "bottom", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsBottomColor, &R::BottomColor)},
    {"GraphicsBackgroundColor", Color, 0x00FFFFFF, 0, Highest<uint32_t>, "background", "transparent", "background", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsBackgroundColor, &R::BackgroundColor)},
    {"Caption", Text, 0, 0, 0, "text in the lower left corner", nullptr, "caption", "TEXT",
     AsGiven, BothExports, Field(&S::Caption, &R::Caption)},
    {"GraphicsCaptionColor", Color, 0xFF888888, 0, Highest<uint32_t>, "caption colour", nullptr, "caption-color", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsCaptionColor, &R::CaptionColor)},
    {"Frame", Int32, 0, Lowest<int32_t>, Highest<int32_t>, "outline the waveform", nullptr, "frame", nullptr,
     AsGiven, BothExports, Field(&S::Frame, &R::Frame)},
    {"GraphicsFrameTopColor", Color, 0xFF000000, 0, Highest<uint32_t>, "outline colour above the centre", nullptr, "frame-top", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsFrameTopColor, &R::FrameTopColor)},
    {"GraphicsFrameBottomColor", Color, 0xFF000000, 0, Highest<uint32_t>, "outline colour below the centre", nullptr, "frame-bottom", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsFrameBottomColor, &R::FrameBottomColor)},
    {"CenterLine", Int32, 0, 0, 2, "centre line: none, behind or in front", nullptr, "center-line", "0|1|2",
     AsGiven, BothExports, Field(&S::CenterLine, &R::CenterLine)},
    {"GraphicsCenterLineColor", Color, 0, 0, Highest<uint32_t>, "centre line colour", nullptr, "center-line-color", "COLOR",
     AsGiven, BothExports, Field(&S::GraphicsCenterLineColor, &R::CenterLineColor)},
    {"AmplitudeScale", Float32, 1.0, Lowest<float>, Highest<float>, "vertical scale", nullptr, "amplitude", "F",
     ZeroMeansOne, BothExports, Field(&S::AmplitudeScale, &R::AmplitudeScale)},
    {"PenSize", Float32, 4.0, Lowest<float>, Highest<float>, "line width of the sample-by-sample line", nullptr, "pen-size", "F",
     AsGiven, BothExports, Field(&S::PenSize, &R::PenSize)},
    {"ShortModeSamplesTreshold", Int32, 0, Lowest<int32_t>, Highest<int32_t>, "ranges shorter than N samples draw the samples themselves", "by width", "short-threshold", "N",
     AsGiven, BothExports, Field(&S::ShortModeSamplesTreshold, &R::ShortModeSamplesTreshold)},
    {"ThreadCount", UInt32, 0, 0, Highest<uint32_t>, "at most N workers", "one per processor", "threads", "N",
     AsGiven, BothExports, Field(&S::ThreadCount, &R::ThreadCount)},
    {"Quantize", Int32, 0, Lowest<int32_t>, Highest<int32_t>, "write an 8-bit palette PNG instead of 32-bit with alpha", nullptr, "quantize", nullptr,
     AsGiven, BothExports, Field(&S::Quantize, &R::Quantize)},
    {"Async", Flag, 0, 0, 1, "render on a worker and deliver through the asynchronous callback", nullptr, nullptr, nullptr,
     AsGiven, HandleExport, Field(&S::Async, &R::Async)},
    {"User", UInt64, 0, 0, Highest<uint64_t>, "value passed back to every callback", nullptr, nullptr, nullptr,
     AsGiven, BothExports, Field(&S::User, &R::User)},
    {"NativeProgressCallback", Callback, 0, 0, 0, "receives the percentage whenever it changes", nullptr, nullptr, nullptr,
     AsGiven, BothExports, Field(&S::NativeProgressCallback, &R::NativeProgressCallback)},
    {"AsyncCallback", Callback, 0, 0, 0, "receives the picture of an asynchronous request", nullptr, nullptr, nullptr,
     AsGiven, HandleExport, Field(&S::AsyncCallback, &R::AsyncCallback)},
    {"ColorCallback", Callback, 0, 0, 0, "may change the colours per column", nullptr, nullptr, nullptr,
     AsGiven, BothExports, Field(&S::ColorCallback, &R::ColorCallback)},
    // clang-format on
};

}  // namespace property_table

inline constexpr auto& PictureProperties = property_table::Rows;

// The row of a field; naming a field the table lacks does not compile.
consteval const TPictureProperty& PictureProperty(std::string_view name) {
    for (const TPictureProperty& p : PictureProperties)
        if (name == p.Name) return p;
    throw "no such picture property";
}

// The property's default as a value of the field type T.
template <typename T>
T DefaultOf(const TPictureProperty& p) {
    if constexpr (std::is_same_v<T, std::u16string> || std::is_pointer_v<T>)
        return T{};
    else if constexpr (std::is_same_v<T, bool>)
        return p.Default != 0.0;
    else
        return static_cast<T>(p.Default);
}

inline TPictureSettings::TPictureSettings() {
    for (const TPictureProperty& p : PictureProperties)
        std::visit(
            [&](auto f) {
                this->*f.Setting = DefaultOf<std::remove_cvref_t<decltype(this->*f.Setting)>>(p);
            },
            p.Field);
}

// A request block as the defaults of a new picture object would fill it.
inline TGraphonoRequest DefaultRequest() {
    TGraphonoRequest request{};
    for (const TPictureProperty& p : PictureProperties)
        std::visit(
            [&](auto f) {
                request.*f.Request =
                    DefaultOf<std::remove_cvref_t<decltype(request.*f.Request)>>(p);
            },
            p.Field);
    return request;
}

}  // namespace graphono
