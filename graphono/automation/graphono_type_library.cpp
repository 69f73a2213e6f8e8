/*
 * Describes the COM interfaces and classes as constant tables built by the compiler. Method tables
 * bind interface methods to their names, numbers, parameters and help texts; interface entries
 * gather those tables, class entries point at an interface, and one library object lists them.
 * Parameter defaults and many help texts are drawn from the picture property and spectrogram
 * setting tables, so a change there shows up here. The accessors at the end hand the descriptions
 * to the automation classes and to server registration, and nothing is written at run time.
 */
#include "graphono/automation/graphono_type_library.h"

#include "graphono/properties/picture_properties.h"
#include "graphono/properties/spectogram_settings.h"

namespace graphono {

namespace {

using vm::com::Method;
using vm::com::TClass;
using vm::com::TInterface;
using vm::com::TMethod;
using vm::com::TParamSpec;
using vm::com::TTypeItem;
using vm::com::TTypeLibrary;

// Shared by the four interfaces: their parameters keep to automation types, and a client can call
// them by number through IDispatch as well as directly.
constexpr unsigned kDispatchInterface = vm::com::kTypeOleAutomation | vm::com::kTypeDispatchable;

// A parameter that sets the picture property `property`.
consteval TParamSpec P(const char* name, std::string_view property) {
    // consteval makes the lookup happen in the compiler, so kGraphonoMethods holds finished
    // defaults and a failed lookup cannot wait until run time.
    const TPictureProperty& p = PictureProperty(property);
    return TParamSpec(name, p.Default, p.Type == TPropertyType::Color);
}

// For setters whose help is the property's own. SetDimensions and SetColors cover several
// properties and SetAmplitudeScale adds how 0 is read, so these spell out their text in the table.
consteval const char* Help(std::string_view property) {
    return PictureProperty(property).Help;
}

// A parameter that sets the spectrogram setting `setting`, and its help.
consteval TParamSpec SettingParam(const char* name, std::string_view setting) {
    const TSpectogramSetting& s = SpectogramSetting(setting);
    return TParamSpec(name, s.Default, s.Hex);
}

consteval const char* SettingHelp(std::string_view setting) {
    return SpectogramSetting(setting).Help;
}

using G = IGraphono;
// Rows follow the order of the methods in TCreateDisplay, not the numbers: SetMode, 204, stands
// after SetShortModeSamplesTreshold, 209. Late-bound clients may store the number, so a new method
// needs an unused one and an existing method has to keep its own. The names in braces line up with
// the method's parameters from left to right; a bare string gives a name alone, while P adds the
// default and the colour mark.
constexpr TMethod kGraphonoMethods[] = {
    Method<&G::CreatePicture>("CreatePicture", 201, {"SourceFileName", "OutputFileName"},
                              "writes the picture of the source to an image file"),
    Method<&G::LoadBASSFormatPlugin>("LoadBASSFormatPlugin", 202, {"FileName"},
                                     "loads a decoder plug-in of the audio library"),
    Method<&G::CreatePictureHandle>("CreatePictureHandle", 203, {"SourceFileName", "BitmapHandle"},
                                    "hands out the picture of the source as a bitmap handle"),
    Method<&G::FreeBASS>("FreeBASS", 207, {"Value"},
                         "nonzero: release the audio device when the object goes"),
    Method<&G::SetPenSize>("SetPenSize", 208, {P("Value", "PenSize")}, Help("PenSize")),
    Method<&G::SetShortModeSamplesTreshold>("SetShortModeSamplesTreshold", 209,
                                            {P("Value", "ShortModeSamplesTreshold")},
                                            Help("ShortModeSamplesTreshold")),
    Method<&G::SetMode>("SetMode", 204, {P("Value", "Mode")}, Help("Mode")),
    Method<&G::SetStartSample>("SetStartSample", 205, {P("Value", "StartSample")},
                               Help("StartSample")),
    Method<&G::SetSamples>("SetSamples", 206, {P("Value", "Samples")}, Help("Samples")),
    Method<&G::SetDimensions>("SetDimensions", 210,
                              {P("Width", "GraphicsWidth"), P("Height", "GraphicsHeight")},
                              "picture width and height"),
    Method<&G::SetColors>(
        "SetColors", 211,
        {P("TopColor", "GraphicsTopColor"), P("BottomColor", "GraphicsBottomColor"),
         P("BackgroundColor", "GraphicsBackgroundColor"), P("CaptionColor", "GraphicsCaptionColor"),
         P("FrameTopColor", "GraphicsFrameTopColor"),
         P("FrameBottomColor", "GraphicsFrameBottomColor"),
         P("CenterLineColor", "GraphicsCenterLineColor")},
        "the seven colours, ARGB, each as a number of up to 64 bits of "
        "which the low 32 count"),
    Method<&G::SetCaption>("SetCaption", 212, {"Value"}, Help("Caption")),
    Method<&G::SetAALevel>("SetAALevel", 213, {P("Value", "AALevel")}, Help("AALevel")),
    Method<&G::SetQuantize>("SetQuantize", 214, {P("Value", "Quantize")}, Help("Quantize")),
    Method<&G::SetProgress>("SetProgress", 215, {"Value"},
                            "receives the percentage whenever it changes; null: none"),
    Method<&G::SetUser>("SetUser", 216, {P("Value", "User")}, Help("User")),
    Method<&G::SetFrame>("SetFrame", 217, {P("Value", "Frame")}, Help("Frame")),
    Method<&G::SetAmplitudeScale>("SetAmplitudeScale", 218, {P("Value", "AmplitudeScale")},
                                  "vertical scale; 0 is taken as 1"),
    Method<&G::SetCenterLine>("SetCenterLine", 219, {P("Value", "CenterLine")}, Help("CenterLine")),
    Method<&G::SetBitmapHandleCallback>("SetBitmapHandleCallback", 220, {"Value"},
                                        "receives the picture of an asynchronous request"),
    Method<&G::SetAsync>("SetAsync", 221, {P("Value", "Async")}, Help("Async")),
    Method<&G::CreateRealTime>("CreateRealTime", 222, {"ChannelHandle"},
                               "starts a real-time display that follows a playing channel"),
    Method<&G::SetRealTimeCallback>("SetRealTimeCallback", 223, {"Value"},
                                    "receives every frame of a real-time display"),
};

using S = ISpectogram;
// Numbers count within one interface, so the same method may differ between the two: FreeBASS is
// 205 here and 207 in kGraphonoMethods. SetAALevel, 214, comes last, after 215 and 216, as it does
// in TSpectogramObject.
constexpr TMethod kSpectogramMethods[] = {
    Method<&S::CreateSpectogram>("CreateSpectogram", 201, {"SourceFileName", "OutputFileName"},
                                 "writes the spectrogram of the source to an image file"),
    Method<&S::LoadBASSFormatPlugin>("LoadBASSFormatPlugin", 202, {"FileName"},
                                     "loads a decoder plug-in of the audio library"),
    Method<&S::CreateSpectogramHandle>(
        "CreateSpectogramHandle", 203, {"SourceFileName", "BitmapHandle"},
        "hands out the spectrogram of the source as a bitmap handle"),
    Method<&S::FreeBASS>("FreeBASS", 205, {"Value"},
                         "nonzero: release the audio device when the object goes"),
    Method<&S::SetMargin>("SetMargin", 204, {SettingParam("Value", "Margin")},
                          SettingHelp("Margin")),
    Method<&S::SetDimensions>("SetDimensions", 206,
                              {SettingParam("Width", "Width"), SettingParam("Height", "Height")},
                              "picture width (0: a column per FFT frame) and height"),
    Method<&S::SetColors>(
        "SetColors", 207,
        {SettingParam("BackgroundColor", "BackgroundColor"), SettingParam("StartHue", "StartHue"),
         SettingParam("HueDivider", "HueDivider")},
        "background, hue of silence, divider of the magnitude's hue"),
    Method<&S::SetParameters>(
        "SetParameters", 208,
        {SettingParam("FrequencyLimit", "FrequencyLimit"), SettingParam("FFTSize", "FFTSize")},
        "highest frequency shown (Hz) and the FFT flag of the audio library"),
    Method<&S::SetQuantize>("SetQuantize", 209, {SettingParam("Value", "Quantize")},
                            SettingHelp("Quantize")),
    Method<&S::SetProgressCallback>("SetProgressCallback", 210, {"Value"},
                                    "receives the percentage whenever it changes; null: none"),
    Method<&S::SetUser>("SetUser", 211, {SettingParam("Value", "User")}, SettingHelp("User")),
    Method<&S::SetBitmapHandleCallback>("SetBitmapHandleCallback", 212, {"Value"},
                                        "receives the picture of an asynchronous request"),
    Method<&S::SetAsync>("SetAsync", 213, {SettingParam("Value", "Async")}, SettingHelp("Async")),
    Method<&S::SetRealTimeCallback>("SetRealTimeCallback", 215, {"Value"},
                                    "receives every frame of a real-time spectrogram"),
    Method<&S::StartRealTime>("StartRealTime", 216, {"ChannelHandle"},
                              "starts a real-time spectrogram that follows a playing channel"),
    Method<&S::SetAALevel>("SetAALevel", 214, {SettingParam("Value", "AALevel")},
                           SettingHelp("AALevel")),
};

// The client implements this interface and the library calls it. With User set to 7, the report at
// half way is ProgressCallback(50, 7).
constexpr TMethod kProgressMethods[] = {
    Method<&IProgress::ProgressCallback>("ProgressCallback", 201, {"Progress", "User"},
                                         "the percentage 0 to 100 and the object's User value"),
};

// Also implemented by the client. BitmapHandle arrives as a 64-bit integer VARIANT, and
// AbortProcessing points to an empty VARIANT that the client may fill. For a single picture
// DeliverAsyncPicture clears that answer without reading it.
constexpr TMethod kBitmapHandleCallbackMethods[] = {
    Method<&IBitmapHandleCallback::HandleCallback>(
        "HandleCallback", 201, {"BitmapHandle", "User", "AbortProcessing"},
        "a bitmap that now belongs to the client; a true AbortProcessing stops a real-time "
        "display"),
};

// Ties the method table to the interface's own kIid, the identifier a client asks QueryInterface
// for. The tables and these entries have static storage, so pointers to them stay valid for as
// long as the library is loaded.
constexpr TInterface kIGraphono{"IGraphono", IGraphono::kIid, "Interface for Graphono Object",
                                kDispatchInterface, kGraphonoMethods};
constexpr TInterface kISpectogram{"ISpectogram", ISpectogram::kIid,
                                  "Dispatch interface for Spectogram Object", kDispatchInterface,
                                  kSpectogramMethods};
constexpr TInterface kIProgress{"IProgress", IProgress::kIid, nullptr, kDispatchInterface,
                                kProgressMethods};
constexpr TInterface kIBitmapHandleCallback{"IBitmapHandleCallback", IBitmapHandleCallback::kIid,
                                            nullptr, kDispatchInterface,
                                            kBitmapHandleCallbackMethods};

// The class identifier is the same constant that GetClassObject compares with. Two different
// values would leave a registered class that no factory answers for.
constexpr TClass kCreateDisplay{"CreateDisplay", kCreateDisplayClsid, "Graphono",
                                vm::com::kTypeCreatable, &kIGraphono};
constexpr TClass kSpectogram{"Spectogram", kSpectogramClsid, "Spectogram Object",
                             vm::com::kTypeCreatable, &kISpectogram};

// An entry is either an interface or a class: one pointer is set and the other is null. Both
// classes point at interfaces that are listed here too, so a new class needs its interface added
// as well as itself.
constexpr TTypeItem kItems[] = {
    {&kIGraphono, nullptr},   {nullptr, &kCreateDisplay}, {&kIProgress, nullptr},
    {&kISpectogram, nullptr}, {nullptr, &kSpectogram},    {&kIBitmapHandleCallback, nullptr},
};

// Registration and unregistration start from this object, so the identifiers and classes gathered
// here decide what they work on.
constexpr TTypeLibrary kLibrary{"Graphono", "Graphono creator", kGraphonoLibid, 1, 0, 0x409,
                                kItems};

}  // namespace

// The library object is fixed at compile time, so the reference is usable even while other static
// objects are still being constructed, and reading it needs no lock.
const vm::com::TTypeLibrary& GraphonoTypeLibrary() {
    return kLibrary;
}
// This and the accessors below return the very objects kItems points to, so an interface has one
// description whichever way it is reached.
const vm::com::TInterface& IGraphonoInfo() {
    return kIGraphono;
}
const vm::com::TInterface& ISpectogramInfo() {
    return kISpectogram;
}
const vm::com::TInterface& IProgressInfo() {
    return kIProgress;
}
const vm::com::TInterface& IBitmapHandleCallbackInfo() {
    return kIBitmapHandleCallback;
}

}  // namespace graphono
