/*
 * Puts COM classes over the plain picture and spectrogram objects. A client's class request picks
 * a static factory, the factory makes a wrapper, and the wrapper turns VARIANT and BSTR arguments
 * into ordinary text and numbers before it forwards the call to the TGraphono or TSpectogram it
 * holds. Argument conversion comes first, so a value that does not convert ends the call before
 * the inner object is touched. Inner result codes go back unchanged as the HRESULT. The wrapped
 * objects are shared with asynchronous workers, which is why unloading depends on the workers as
 * well as on live COM objects.
 */
#include "graphono/automation/automation_objects.h"

#include <memory>
#include <new>
#include <string>

#include "graphono/automation/graphono_type_library.h"
#include "graphono/automation/tgraphono.h"
#include "graphono/automation/tspectogram.h"
#include "graphono/automation/worker_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace graphono {

namespace {

using vm::com::ToInt64;
using vm::com::ToText;
using vm::com::ToUInt64;

// Nothing thrown inside a method crosses the interface.
template <typename Body>
HRESULT Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // TSpectogram's create methods catch std::exception themselves, so running out of memory
        // inside them yields GRAPHONO_ERROR; this answer is for allocations outside them, such as
        // the text conversion.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// A null BSTR counts as the empty string, as is usual in COM. The length is the BSTR's own, so a
// zero character inside the text does not cut it short.
std::u16string BstrText(BSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(text, vm_bstr_len(text));
}

// A request that hands out a bitmap handle: the handle goes to the client's
// VARIANT as VT_I8 (0 when there is none), which the client owns.
template <typename Request>
HRESULT HandleRequest(VARIANT sourceFileName, VARIANT* bitmapHandle, Request request) {
    if (bitmapHandle == nullptr) return E_POINTER;
    // The handle is set to 0 before the source name is converted, so a name that does not convert
    // still leaves the client a valid VT_I8.
    return Guarded([&] {
        *bitmapHandle = vm::com::Int64Variant(0);
        std::u16string source;
        if (const HRESULT hr = ToText(sourceFileName, source); hr != S_OK) return hr;
        uint64_t handle = 0;
        const int32_t result = request(source, handle);
        *bitmapHandle = vm::com::Int64Variant(static_cast<int64_t>(handle));
        // The object's own code becomes the HRESULT. GRAPHONO_ERROR is 1, which is not negative,
        // so clients have to compare with S_OK (0) instead of testing the sign.
        return result;
    });
}

// A request that writes a file, its two names given as VARIANTs.
template <typename Request>
HRESULT FileRequest(VARIANT sourceFileName, VARIANT outputFileName, Request request) {
    return Guarded([&] {
        std::u16string source, output;
        // Both names are converted before the request runs, so a bad output name costs no drawing.
        if (const HRESULT hr = ToText(sourceFileName, source); hr != S_OK) return hr;
        if (const HRESULT hr = ToText(outputFileName, output); hr != S_OK) return hr;
        return request(source, output);
    });
}

// A channel handle given as any integer: its low 32 bits, so the handle and
// its negative 32-bit form are one handle.
HRESULT ChannelOf(const VARIANT& v, uint32_t& channel) {
    // For example, -2147483647 widens to 0xFFFFFFFF80000001 and is cut to 0x80000001, the same
    // handle as 2147483649. When the conversion fails, channel stays as the caller set it.
    int64_t wide = 0;
    if (const HRESULT hr = ToInt64(v, wide); hr != S_OK) return hr;
    channel = static_cast<uint32_t>(wide);
    return S_OK;
}

// The waveform class that clients create. Plain numbers go straight through to the picture object,
// VARIANTs are converted first, and Info names the type library entry that describes these
// methods.
class TCreateDisplay final : public vm::com::TDispatchObject<TCreateDisplay, IGraphono> {
  public:
    static const vm::com::TInterface& Info() { return IGraphonoInfo(); }

    HRESULT CreatePicture(VARIANT SourceFileName, VARIANT OutputFileName) override {
        return FileRequest(SourceFileName, OutputFileName,
                           [&](const std::u16string& s, const std::u16string& o) {
                               return g_->CreatePicture(s, o);
                           });
    }
    HRESULT LoadBASSFormatPlugin(BSTR FileName) override {
        // The qualifier is needed: inside the class the bare name finds this method, which takes a
        // BSTR, and not the namespace's function.
        return Guarded([&] { return graphono::LoadBASSFormatPlugin(BstrText(FileName)); });
    }
    HRESULT CreatePictureHandle(VARIANT SourceFileName, VARIANT* BitmapHandle) override {
        return HandleRequest(SourceFileName, BitmapHandle,
                             [&](const std::u16string& s, uint64_t& handle) {
                                 return g_->CreatePictureHandle(s, handle);
                             });
    }
    HRESULT FreeBASS(int32_t Value) override { return g_->FreeBASS(Value); }
    HRESULT SetPenSize(float Value) override { return g_->SetPenSize(Value); }
    HRESULT SetShortModeSamplesTreshold(int32_t Value) override {
        return g_->SetShortModeSamplesTreshold(Value);
    }
    HRESULT SetMode(int32_t Value) override { return g_->SetMode(Value); }
    HRESULT SetStartSample(int64_t Value) override { return g_->SetStartSample(Value); }
    HRESULT SetSamples(int64_t Value) override { return g_->SetSamples(Value); }
    HRESULT SetDimensions(int32_t Width, int32_t Height) override {
        return g_->SetDimensions(Width, Height);
    }
    // All seven convert, or nothing changes.
    HRESULT SetColors(VARIANT TopColor, VARIANT BottomColor, VARIANT BackgroundColor,
                      VARIANT CaptionColor, VARIANT FrameTopColor, VARIANT FrameBottomColor,
                      VARIANT CenterLineColor) override {
        // Colours are told apart by position from here on, so this list has to keep the order of
        // the SetColors arguments below: index 2 is the background in both.
        const VARIANT* given[] = {&TopColor,       &BottomColor,   &BackgroundColor,
                                  &CaptionColor,   &FrameTopColor, &FrameBottomColor,
                                  &CenterLineColor};
        int64_t c[7] = {};
        for (int i = 0; i < 7; ++i)
            if (const HRESULT hr = ToInt64(*given[i], c[i]); hr != S_OK) return hr;
        return g_->SetColors(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    }
    HRESULT SetCaption(VARIANT Value) override {
        return Guarded([&] {
            std::u16string text;
            if (const HRESULT hr = ToText(Value, text); hr != S_OK) return hr;
            return g_->SetCaption(std::move(text));
        });
    }
    HRESULT SetAALevel(int32_t Value) override { return g_->SetAALevel(Value); }
    HRESULT SetQuantize(int32_t Value) override { return g_->SetQuantize(Value); }
    HRESULT SetProgress(IProgress* Value) override { return g_->SetProgress(Value); }
    HRESULT SetUser(VARIANT Value) override {
        uint64_t user = 0;
        if (const HRESULT hr = ToUInt64(Value, user); hr != S_OK) return hr;
        return g_->SetUser(user);
    }
    HRESULT SetFrame(int32_t Value) override { return g_->SetFrame(Value); }
    HRESULT SetAmplitudeScale(float Value) override { return g_->SetAmplitudeScale(Value); }
    HRESULT SetCenterLine(int32_t Value) override { return g_->SetCenterLine(Value); }
    HRESULT SetBitmapHandleCallback(IBitmapHandleCallback* Value) override {
        return g_->SetBitmapHandleCallback(Value);
    }
    HRESULT SetAsync(int32_t Value) override { return g_->SetAsync(Value); }
    HRESULT CreateRealTime(VARIANT ChannelHandle) override {
        uint32_t channel = 0;
        if (const HRESULT hr = ChannelOf(ChannelHandle, channel); hr != S_OK) return hr;
        return g_->CreateRealTimeNative(channel, true);
    }
    HRESULT SetRealTimeCallback(IBitmapHandleCallback* Value) override {
        return g_->SetRealTimeCallback(Value);
    }

  private:
    // Shared with the worker of an asynchronous request, which keeps the
    // picture object (and the interfaces it holds) until it has delivered.
    std::shared_ptr<TGraphono> g_ = std::make_shared<TGraphono>();
};

// The spectrogram class that clients create, built like TCreateDisplay over a TSpectogram. Values
// set on it hold for later requests until they are set again.
class TSpectogramObject final : public vm::com::TDispatchObject<TSpectogramObject, ISpectogram> {
  public:
    static const vm::com::TInterface& Info() { return ISpectogramInfo(); }

    HRESULT CreateSpectogram(VARIANT SourceFileName, VARIANT OutputFileName) override {
        return FileRequest(SourceFileName, OutputFileName,
                           [&](const std::u16string& s, const std::u16string& o) {
                               return s_->CreateSpectogram(s, o);
                           });
    }
    HRESULT LoadBASSFormatPlugin(BSTR FileName) override {
        return Guarded([&] { return graphono::LoadBASSFormatPlugin(BstrText(FileName)); });
    }
    HRESULT CreateSpectogramHandle(VARIANT SourceFileName, VARIANT* BitmapHandle) override {
        return HandleRequest(SourceFileName, BitmapHandle,
                             [&](const std::u16string& s, uint64_t& handle) {
                                 return s_->CreateSpectogramHandle(s, handle);
                             });
    }
    HRESULT FreeBASS(int32_t Value) override { return s_->FreeBASS(Value); }
    HRESULT SetMargin(int32_t Value) override { return s_->SetMargin(Value); }
    HRESULT SetDimensions(int32_t Width, int32_t Height) override {
        return s_->SetDimensions(Width, Height);
    }
    HRESULT SetColors(VARIANT BackgroundColor, float StartHue, float HueDivider) override {
        int64_t background = 0;
        // The background is the one argument that can fail to convert, so it goes first and a
        // failure leaves the hues alone as well.
        if (const HRESULT hr = ToInt64(BackgroundColor, background); hr != S_OK) return hr;
        return s_->SetColors(background, StartHue, HueDivider);
    }
    HRESULT SetParameters(int32_t FrequencyLimit, int32_t FFTSize) override {
        return s_->SetParameters(FrequencyLimit, FFTSize);
    }
    HRESULT SetQuantize(int32_t Value) override { return s_->SetQuantize(Value); }
    HRESULT SetProgressCallback(IProgress* Value) override {
        return s_->SetProgressCallback(Value);
    }
    HRESULT SetUser(VARIANT Value) override {
        // Signed here and unsigned in TCreateDisplay. The bits are what matters: -1 is stored as
        // it is and reaches the progress callback as 18446744073709551615.
        int64_t user = 0;
        if (const HRESULT hr = ToInt64(Value, user); hr != S_OK) return hr;
        return s_->SetUser(user);
    }
    HRESULT SetBitmapHandleCallback(IBitmapHandleCallback* Value) override {
        return s_->SetBitmapHandleCallback(Value);
    }
    HRESULT SetAsync(int32_t Value) override { return s_->SetAsync(Value); }
    HRESULT SetRealTimeCallback(IBitmapHandleCallback* Value) override {
        return s_->SetRealTimeCallback(Value);
    }
    HRESULT StartRealTime(VARIANT ChannelHandle) override {
        uint32_t channel = 0;
        if (const HRESULT hr = ChannelOf(ChannelHandle, channel); hr != S_OK) return hr;
        return s_->CreateRealTimeNative(channel, true);
    }
    HRESULT SetAALevel(int32_t Value) override { return s_->SetAALevel(Value); }

  private:
    // Shared with the worker of an asynchronous spectrogram, as above.
    std::shared_ptr<TSpectogram> s_ = std::make_shared<TSpectogram>();
};

vm::com::TClassFactory& CreateDisplayFactory() {
    // Made on the first call and then reused. C++ lets one thread construct it while others that
    // arrive at the same time wait.
    static vm::com::TClassFactory factory(&vm::com::CreateObject<TCreateDisplay>);
    return factory;
}

vm::com::TClassFactory& SpectogramFactory() {
    static vm::com::TClassFactory factory(&vm::com::CreateObject<TSpectogramObject>);
    return factory;
}

}  // namespace

HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The factory itself judges iid, so a known class with an unsupported interface gives
    // E_NOINTERFACE. On success the client receives its own reference, as QueryInterface does in
    // COM.
    if (vm::com::SameGuid(clsid, kCreateDisplayClsid))
        return CreateDisplayFactory().QueryInterface(iid, object);
    if (vm::com::SameGuid(clsid, kSpectogramClsid))
        return SpectogramFactory().QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() {
    // A worker holds the picture object by shared pointer and can outlive the COM object that
    // started it; unloading then would take away the code it is running. So with no objects alive
    // and one worker left, the answer is still S_FALSE.
    return vm::com::ServerCanUnload() && Workers().ActiveWorkerCount() == 0 ? S_OK : S_FALSE;
}

}  // namespace graphono
