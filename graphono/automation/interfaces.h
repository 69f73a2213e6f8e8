// The automation interfaces of the picture library: the two it implements,
// IGraphono (class CreateDisplay) and ISpectogram (class Spectogram), and the
// two a client implements to hear back, IProgress and IBitmapHandleCallback.
// Each is derived from IDispatch, so its own methods start at slot 7, in the
// order declared here. Every method returns its result as the HRESULT: a
// request's result code (0, 1, 3 to 9; success values all), or a negative
// code when the call itself was wrong (an argument that does not convert,
// a null pointer).
#pragma once

#include <cstdint>

#include "platform/com/com.h"

namespace graphono {

using vm::com::MakeGuid;

// MakeGuid is evaluated at compile time here, and inline gives the whole program one object per
// identifier however many files include the header. The printed C header carries the same values,
// so a changed identifier cuts off hosts already built or registered with the old one.
inline constexpr GUID kGraphonoLibid = MakeGuid("{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A63}");
inline constexpr GUID kCreateDisplayClsid = MakeGuid("{C5E81A37-6D29-4B40-9F7E-2D46A3B9E058}");
inline constexpr GUID kSpectogramClsid = MakeGuid("{4A0C7E19-D86B-4F35-B927-3E5D81A6C0F4}");

// The spectrogram renderer counts in int; TSpectogramProgress lets the percentage convert to
// double on the call and ignores the HRESULT that comes back. For an asynchronous request the call
// arrives on the worker's thread, not on the one that made the request.
class IProgress : public vm::com::IDispatch {
  public:
    static constexpr const char* kName = "IProgress";
    static constexpr GUID kIid = MakeGuid("{61D9F3A8-B25E-4C17-8A43-E0C7B59D2F16}");
    virtual HRESULT ProgressCallback(double Progress, uint64_t User) = 0;

  protected:
    // Protected and not virtual: a client cannot delete through the interface, since lifetime goes
    // by AddRef and Release, and a virtual destructor would add function table entries that the
    // COM layout has no place for.
    ~IProgress() = default;
};

class IBitmapHandleCallback : public vm::com::IDispatch {
  public:
    static constexpr const char* kName = "IBitmapHandleCallback";
    static constexpr GUID kIid = MakeGuid("{B83F5D26-9A71-4E0C-8D54-1F6E29C7A3B8}");
    // For an asynchronous spectrogram, User is the value from the settings, which lets one
    // receiver tell several requests apart.
    virtual HRESULT HandleCallback(VARIANT BitmapHandle, uint64_t User,
                                   VARIANT* AbortProcessing) = 0;

  protected:
    ~IBitmapHandleCallback() = default;
};

// CreatePicture is slot 7 and SetRealTimeCallback slot 29. Moving or inserting a method shifts
// those after it, and hosts that call by slot would then reach the wrong function with the wrong
// arguments.
class IGraphono : public vm::com::IDispatch {
  public:
    static constexpr const char* kName = "IGraphono";
    static constexpr GUID kIid = MakeGuid("{9B47E2D5-1C3A-4F86-B0E9-7A25C6D8F314}");
    virtual HRESULT CreatePicture(VARIANT SourceFileName, VARIANT OutputFileName) = 0;
    virtual HRESULT LoadBASSFormatPlugin(BSTR FileName) = 0;
    virtual HRESULT CreatePictureHandle(VARIANT SourceFileName, VARIANT* BitmapHandle) = 0;
    virtual HRESULT FreeBASS(int32_t Value) = 0;
    virtual HRESULT SetPenSize(float Value) = 0;
    virtual HRESULT SetShortModeSamplesTreshold(int32_t Value) = 0;
    virtual HRESULT SetMode(int32_t Value) = 0;
    virtual HRESULT SetStartSample(int64_t Value) = 0;
    virtual HRESULT SetSamples(int64_t Value) = 0;
    virtual HRESULT SetDimensions(int32_t Width, int32_t Height) = 0;
    virtual HRESULT SetColors(VARIANT TopColor, VARIANT BottomColor, VARIANT BackgroundColor,
                              VARIANT CaptionColor, VARIANT FrameTopColor, VARIANT FrameBottomColor,
                              VARIANT CenterLineColor) = 0;
    virtual HRESULT SetCaption(VARIANT Value) = 0;
    virtual HRESULT SetAALevel(int32_t Value) = 0;
    virtual HRESULT SetQuantize(int32_t Value) = 0;
    virtual HRESULT SetProgress(IProgress* Value) = 0;
    virtual HRESULT SetUser(VARIANT Value) = 0;
    virtual HRESULT SetFrame(int32_t Value) = 0;
    virtual HRESULT SetAmplitudeScale(float Value) = 0;
    virtual HRESULT SetCenterLine(int32_t Value) = 0;
    virtual HRESULT SetBitmapHandleCallback(IBitmapHandleCallback* Value) = 0;
    virtual HRESULT SetAsync(int32_t Value) = 0;
    virtual HRESULT CreateRealTime(VARIANT ChannelHandle) = 0;
    virtual HRESULT SetRealTimeCallback(IBitmapHandleCallback* Value) = 0;

  protected:
    ~IGraphono() = default;
};

// Methods named as in IGraphono do not share its slots: SetAALevel is slot 19 there and 22 here,
// SetQuantize 20 there and 15 here. A pointer to one interface can therefore not stand in for the
// other.
class ISpectogram : public vm::com::IDispatch {
  public:
    static constexpr const char* kName = "ISpectogram";
    static constexpr GUID kIid = MakeGuid("{E7A24C90-3B5F-4D62-A1D8-96F0B3C54E27}");
    virtual HRESULT CreateSpectogram(VARIANT SourceFileName, VARIANT OutputFileName) = 0;
    virtual HRESULT LoadBASSFormatPlugin(BSTR FileName) = 0;
    virtual HRESULT CreateSpectogramHandle(VARIANT SourceFileName, VARIANT* BitmapHandle) = 0;
    virtual HRESULT FreeBASS(int32_t Value) = 0;
    virtual HRESULT SetMargin(int32_t Value) = 0;
    virtual HRESULT SetDimensions(int32_t Width, int32_t Height) = 0;
    virtual HRESULT SetColors(VARIANT BackgroundColor, float StartHue, float HueDivider) = 0;
    virtual HRESULT SetParameters(int32_t FrequencyLimit, int32_t FFTSize) = 0;
    // Matters only for the picture written as PNG; the handle request does not read it.
    virtual HRESULT SetQuantize(int32_t Value) = 0;
    virtual HRESULT SetProgressCallback(IProgress* Value) = 0;
    virtual HRESULT SetUser(VARIANT Value) = 0;
    virtual HRESULT SetBitmapHandleCallback(IBitmapHandleCallback* Value) = 0;
    // Read by the handle request alone. If it is set with neither a receiver nor a plain callback,
    // that request returns GRAPHONO_NO_ASYNC_CALLBACK before drawing.
    virtual HRESULT SetAsync(int32_t Value) = 0;
    virtual HRESULT SetRealTimeCallback(IBitmapHandleCallback* Value) = 0;
    virtual HRESULT StartRealTime(VARIANT ChannelHandle) = 0;
    virtual HRESULT SetAALevel(int32_t Value) = 0;

  protected:
    ~ISpectogram() = default;
};

}  // namespace graphono
