/*
 * Answers requests for a spectrogram of a sound file, as a PNG file or a bitmap handle, for a host
 * that has set up the object first. The setters write the settings directly, mostly unchecked. A
 * request then tests the source and the libraries it needs and hands the object, with a snapshot
 * of the host's interfaces, to the namespace function of the same name. Exceptions derived from
 * std::exception come back to the host as GRAPHONO_ERROR.
 */
#include "graphono/automation/tspectogram.h"

#include <exception>

#include "graphono/automation/spectogram_request.h"
#include "graphono/automation/tgraphono.h"
#include "graphono/render/png_writer.h"

namespace graphono {

namespace {

// The object's client interfaces, as a request hears them. A worker of an
// asynchronous request keeps the object (its audio library binding, and the
// interfaces it holds) until it ends, when a std::shared_ptr owns it.
TSpectogramClient ClientOf(TSpectogram& s) {
    TSpectogramClient client;
    // lock gives a null Owner when no shared_ptr holds the object, where shared_from_this would
    // throw.
    client.Owner = s.weak_from_this().lock();
    client.Progress = s.ProgressCallbackInstance;
    client.Receiver = s.BitmapHandleCallback;
    return client;
}

int32_t StartRealTimeSpectogram(TSpectogram&, uint32_t, bool) {
    return GRAPHONO_ERROR;
}

// The checks every spectrogram request makes first: the source is a file,
// and the audio library is there.
int32_t CheckSource(const std::u16string& sourceFileName) {
    // SourceExists accepts the two prefixes without looking for a file, so they are refused here
    // first.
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
    // The cast keeps the low 32 bits, so -1 becomes 0xFFFFFFFF.
    BackgroundColor = static_cast<TColor32>(backgroundColor);
    StartHue = startHue;
    HueDivider = hueDivider;
    return 0;
}
int32_t TSpectogram::SetParameters(int32_t frequencyLimit, int32_t fftSize) {
    FrequencyLimit = frequencyLimit;
    // The conversion keeps the bit pattern: -2147483648 becomes 0x80000000.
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
    // ClientOf copies this pointer into each request, so a change here reaches only later ones.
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
        // Only file output needs the image library, so CreateSpectogramHandle goes without this
        // test.
        if (!TheImageLibrary().Loaded()) return GRAPHONO_NO_IMAGE_LIBRARY;
        // The qualified name is needed because the member of the same name hides the free
        // function.
        return graphono::CreateSpectogram(*this, sourceFileName, outputFileName, ClientOf(*this));
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

int32_t TSpectogram::CreateSpectogramHandle(const std::u16string& sourceFileName,
                                            uint64_t& bitmapHandle) {
    // Cleared before the checks, so a refused request leaves 0 behind.
    bitmapHandle = 0;
    try {
        if (const int32_t failed = CheckSource(sourceFileName); failed != GRAPHONO_OK)
            return failed;
        return graphono::CreateSpectogramHandle(*this, sourceFileName, bitmapHandle,
                                                ClientOf(*this));
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

int32_t TSpectogram::CreateRealTimeNative(uint32_t channel, bool fromCOM) {
    try {
        // One receiver of either kind, native or interface, is enough.
        if (RealTimeCallback == nullptr && !IRealTimeCallback) return GRAPHONO_NO_REALTIME_CALLBACK;
        return StartRealTimeSpectogram(*this, channel, fromCOM);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

}  // namespace graphono
