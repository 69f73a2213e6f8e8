/*
 * Keeps the settings of one spectrogram object and runs its picture requests. The setters store
 * values that later requests read. A request first checks the source and the libraries it needs,
 * then RenderSpectogramRequest takes a copy of the object's settings, swaps in a progress relay
 * where the client has an IProgress, and passes the copy to the drawing functions that work on
 * plain settings. Failures come back as result codes, and a std::exception thrown on the way
 * becomes GRAPHONO_ERROR.
 */
#include "graphono/api/tspectogram.h"

#include <exception>

#include "graphono/api/png_writer.h"
#include "graphono/api/spectogram_request.h"
#include "graphono/api/tgraphono.h"

namespace graphono {

namespace {

// A synchronous request's progress reaches the client's IProgress and the
// native callback, both with the object's User.
struct TProgressRelay {
    TSpectogram& Object;
    // The second argument carries the relay's address, not the client's User. Both callbacks are
    // read from the object; the settings copy holds Forward itself as its callback, so taking it
    // from there would recurse.
    static void Forward(int32_t progress, uint64_t relay) {
        TSpectogram& s = reinterpret_cast<TProgressRelay*>(relay)->Object;
        if (s.ProgressCallbackInstance)
            s.ProgressCallbackInstance->ProgressCallback(progress, static_cast<uint64_t>(s.User));
        if (s.NativeProgressCallback)
            s.NativeProgressCallback(progress, static_cast<uint64_t>(s.User));
    }
};

// Draws with the object's settings. An asynchronous request whose only
// receiver is the client's IBitmapHandleCallback is not delivered by the
// library's workers yet: it is abandoned (result 1) rather than answered with
// a success that never brings a picture.
int32_t RenderSpectogramRequest(TSpectogram& s, const std::u16string& sourceFileName,
                                const std::u16string* outputFileName, uint64_t& bitmapHandle) {
    // A copy, so that the replaced callback and User last for this request and the object's own
    // values stay there for Forward to read.
    TSpectogramSettings settings = s;
    TProgressRelay relay{s};
    // The relay lives on this stack frame, so it is left out of an asynchronous handle request,
    // which can still be drawing after the return. Without the relay, the native callback and User
    // in the copy are used directly.
    if (s.ProgressCallbackInstance && !(outputFileName == nullptr && s.Async)) {
        settings.NativeProgressCallback = &TProgressRelay::Forward;
        settings.User = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&relay));
    }
    if (outputFileName != nullptr)
        return CreateSpectogram(settings, sourceFileName, *outputFileName);
    if (s.Async && s.AsyncCallback == nullptr) return GRAPHONO_ERROR;
    return CreateSpectogramHandle(settings, sourceFileName, bitmapHandle);
}

int32_t StartRealTimeSpectogram(TSpectogram&, uint32_t, bool) {
    return GRAPHONO_ERROR;
}

// The checks every spectrogram request makes first: the source is a file,
// and the audio library is there.
int32_t CheckSource(const std::u16string& sourceFileName) {
    // Channel and pointer names are turned away by prefix before the file system is asked:
    // "BASSCHANNEL:42" gives GRAPHONO_NO_SOURCE.
    if (sourceFileName.empty() || sourceFileName.starts_with(u"BASSCHANNEL:") ||
        sourceFileName.starts_with(u"POINTER:") || !SourceExists(sourceFileName))
        return GRAPHONO_NO_SOURCE;
    if (AudioCore() == nullptr) return GRAPHONO_NO_AUDIO;
    return GRAPHONO_OK;
}

}  // namespace

int32_t TSpectogram::SetMargin(int32_t value) {
    Margin = value;
    return 0;
}
int32_t TSpectogram::SetDimensions(int32_t width, int32_t height) {
    Width = width;
    Height = height;
    return 0;
}
int32_t TSpectogram::SetColors(int64_t backgroundColor, float startHue, float hueDivider) {
    // Keeps the low 32 bits, so -16777216 and 4278190080 both store 0xFF000000.
    BackgroundColor = static_cast<TColor32>(backgroundColor);
    StartHue = startHue;
    HueDivider = hueDivider;
    return 0;
}
int32_t TSpectogram::SetParameters(int32_t frequencyLimit, int32_t fftSize) {
    FrequencyLimit = frequencyLimit;
    FFTSize = static_cast<uint32_t>(fftSize);
    return 0;
}
int32_t TSpectogram::SetQuantize(int32_t value) {
    Quantize = value;
    return 0;
}
int32_t TSpectogram::SetUser(int64_t value) {
    User = value;
    return 0;
}
int32_t TSpectogram::SetAsync(int32_t value) {
    Async = value != 0;
    return 0;
}
int32_t TSpectogram::SetAALevel(int32_t value) {
    // A refused level leaves the earlier one in force: 0 after 4 still draws with 4.
    if (value < 1) return GRAPHONO_ERROR;
    AALevel = value;
    return 0;
}
int32_t TSpectogram::FreeBASS(int32_t value) {
    audio_.DoFreeBASS = value != 0;
    return 0;
}
int32_t TSpectogram::SetProgressCallback(IProgress* value) {
    ProgressCallbackInstance = vm::com::ComPtr<IProgress>(value);
    return 0;
}
int32_t TSpectogram::SetBitmapHandleCallback(IBitmapHandleCallback* value) {
    BitmapHandleCallback = vm::com::ComPtr<IBitmapHandleCallback>(value);
    return 0;
}
int32_t TSpectogram::SetRealTimeCallback(IBitmapHandleCallback* value) {
    IRealTimeCallback = vm::com::ComPtr<IBitmapHandleCallback>(value);
    return 0;
}

int32_t TSpectogram::CreateSpectogram(const std::u16string& sourceFileName,
                                      const std::u16string& outputFileName) {
    try {
        if (const int32_t failed = CheckSource(sourceFileName); failed != GRAPHONO_OK)
            return failed;
        // Tested for the file request and not for the handle request, which has no file to encode.
        if (!TheImageLibrary().Loaded()) return GRAPHONO_NO_IMAGE_LIBRARY;
        uint64_t none = 0;
        return RenderSpectogramRequest(*this, sourceFileName, &outputFileName, none);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

int32_t TSpectogram::CreateSpectogramHandle(const std::u16string& sourceFileName,
                                            uint64_t& bitmapHandle) {
    // Cleared before the checks, so a refused request does not leave an old handle with the
    // caller.
    bitmapHandle = 0;
    try {
        if (const int32_t failed = CheckSource(sourceFileName); failed != GRAPHONO_OK)
            return failed;
        if (Async && AsyncCallback == nullptr && !BitmapHandleCallback)
            return GRAPHONO_NO_ASYNC_CALLBACK;
        return RenderSpectogramRequest(*this, sourceFileName, nullptr, bitmapHandle);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

int32_t TSpectogram::CreateRealTimeNative(uint32_t channel, bool fromCOM) {
    try {
        if (RealTimeCallback == nullptr && !IRealTimeCallback) return GRAPHONO_NO_REALTIME_CALLBACK;
        return StartRealTimeSpectogram(*this, channel, fromCOM);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

}  // namespace graphono
