// TSpectogram: the spectrogram object. A host sets it up through its setters
// and asks it for a spectrogram as a PNG file or as a bitmap handle, or for a
// real-time spectrogram of a playing channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphono.h"
#include "graphono/automation/interfaces.h"
#include "graphono/properties/spectogram_settings.h"
#include "graphono/source/audio_library.h"

namespace graphono {

// A new object has bound the audio library (not its mixer) and tried to
// initialise the no-sound device, counting itself among its users.
// An asynchronous request keeps the object, when a std::shared_ptr owns it,
// until its worker has delivered; the automation class always owns it so.
// The drawing settings (Width, Height, colours, FFT, margin, AALevel, User,
// Async and the native callbacks) with their defaults come from
// TSpectogramSettings, which the exports share.
class TSpectogram : public TSpectogramSettings, public std::enable_shared_from_this<TSpectogram> {
  public:
    vm::com::ComPtr<IProgress> ProgressCallbackInstance;
    int32_t RealTimeSleepBetweenFrames = 10;
    int32_t RealTimeMode = 0;
    TRealTimeCallback RealTimeCallback = nullptr;
    vm::com::ComPtr<IBitmapHandleCallback> BitmapHandleCallback;
    vm::com::ComPtr<IBitmapHandleCallback> IRealTimeCallback;

    // Each setter stores its values and returns 0, but SetAALevel.
    int32_t SetMargin(int32_t value);
    int32_t SetDimensions(int32_t width, int32_t height);
    // Keeps the low 32 bits of the background, as the waveform's colours.
    int32_t SetColors(int64_t backgroundColor, float startHue, float hueDivider);
    // `fftSize` is the audio library's FFT flag, whose top bit makes it
    // negative as an int32.
    int32_t SetParameters(int32_t frequencyLimit, int32_t fftSize);
    int32_t SetQuantize(int32_t value);
    int32_t SetUser(int64_t value);
    int32_t SetAsync(int32_t value);
    // 1 or more is stored and gives 0; less is refused with 1, keeping the
    // value.
    int32_t SetAALevel(int32_t value);
    int32_t FreeBASS(int32_t value);
    int32_t SetProgressCallback(IProgress* value);
    int32_t SetBitmapHandleCallback(IBitmapHandleCallback* value);
    int32_t SetRealTimeCallback(IBitmapHandleCallback* value);

    // The spectrogram of the file `sourceFileName` as a PNG file: 9 when
    // there is no such file, 3 without the audio library, 6 without the
    // image library, else the renderer's result.
    int32_t CreateSpectogram(const std::u16string& sourceFileName,
                             const std::u16string& outputFileName);
    // ... as a bitmap handle (0 when there is none): 9, 3 as above, 8 for an
    // asynchronous request without `AsyncCallback` and without
    // `BitmapHandleCallback`, else the renderer's result. An asynchronous
    // request reports progress and delivers the picture (to `AsyncCallback`,
    // then to `BitmapHandleCallback`) on a worker of the library.
    int32_t CreateSpectogramHandle(const std::u16string& sourceFileName, uint64_t& bitmapHandle);
    // A real-time spectrogram of `channel`: 7 without a receiver of its
    // frames (`RealTimeCallback` or `IRealTimeCallback`).
    int32_t CreateRealTimeNative(uint32_t channel, bool fromCOM);

  private:
    TAudioInstance audio_{false};
};

}  // namespace graphono
