// TGraphono: the waveform picture object. A host configures it through its
// setters and asks it for a picture as a PNG file or as a bitmap handle; the
// exported functions make one per call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphono.h"
#include "graphono/automation/interfaces.h"
#include "graphono/properties/picture_properties.h"
#include "graphono/source/audio_library.h"

namespace graphono {

// The mode that draws a request: ranges too short for columns of several
// samples go to mode 3, whose line form draws the samples themselves.
int32_t ShortMode(int32_t mode, int64_t samples, int32_t width, int32_t shortModeSamplesTreshold);

// Workers of a request in `useMode`: one for the modes that render alone;
// otherwise `ThreadCount` when it is nonzero and no more than the
// processors, else one per processor.
int WorkerCount(int32_t useMode, uint32_t threadCount);

// Whether the picture a request draws, width x height pixels times `aaLevel`
// in each direction when supersampled (2 or more), takes no more than
// GRAPHONO_PICTURE_MEMORY_BUDGET at 4 bytes a pixel. Requests for larger
// pictures fail before anything is allocated.
bool FitsPictureMemoryBudget(int32_t width, int32_t height, int32_t aaLevel);

// Whether a request may go on to open `sourceFileName`: a channel
// ("BASSCHANNEL:"), a memory image ("POINTER:") or an existing file.
bool SourceExists(const std::u16string& sourceFileName);

// Loads a decoder plug-in of the audio library for the whole process: 0 when
// it was loaded, 1 when not (no audio library, or the plug-in refused).
int32_t LoadBASSFormatPlugin(const std::u16string& fileName);

// A new object has the defaults of the picture properties
// (picture_properties.h), has bound the audio library and its mixer, and has
// tried to initialise the no-sound device, counting itself among the
// device's users. Asynchronous requests need the object to be owned by a
// std::shared_ptr, whose reference the worker shares.
class TGraphono : public TPictureSettings, public std::enable_shared_from_this<TGraphono> {
  public:
    // Each setter stores its value by its property's rule and returns 0.
    int32_t SetMode(int32_t value);
    int32_t SetStartSample(int64_t value);
    int32_t SetSamples(int64_t value);
    int32_t SetPenSize(float value);
    int32_t SetShortModeSamplesTreshold(int32_t value);
    int32_t SetDimensions(int32_t width, int32_t height);
    // Keeps the low 32 bits of each value, so a colour given as a negative
    // 32-bit number and as its unsigned form is the same colour.
    int32_t SetColors(int64_t topColor, int64_t bottomColor, int64_t backgroundColor,
                      int64_t captionColor, int64_t frameTopColor, int64_t frameBottomColor,
                      int64_t centerLineColor);
    int32_t SetCaption(std::u16string value);
    int32_t SetAALevel(int32_t value);
    int32_t SetQuantize(int32_t value);
    int32_t SetUser(uint64_t value);
    int32_t SetFrame(int32_t value);
    // Exactly 0 is stored as 1.0.
    int32_t SetAmplitudeScale(float value);
    int32_t SetCenterLine(int32_t value);
    int32_t SetAsync(int32_t value);
    // Nonzero: this object releases the no-sound device when it goes,
    // unless other users are left.
    int32_t FreeBASS(int32_t value);
    // Each holds a reference to the client's interface (releasing the one
    // before); null clears it. The references go with the object.
    int32_t SetProgress(::graphono::IProgress* value);
    int32_t SetBitmapHandleCallback(::graphono::IBitmapHandleCallback* value);
    int32_t SetRealTimeCallback(::graphono::IBitmapHandleCallback* value);

    // Renders the picture of `sourceFileName` and writes it to
    // `outputFileName` as PNG. Returns a result code of graphono.h.
    int32_t CreatePicture(const std::u16string& sourceFileName,
                          const std::u16string& outputFileName);
    // Renders the picture and hands its bitmap handle to `bitmapHandle` (0
    // when nothing was drawn). With `Async` set it returns 0 at once, with
    // `bitmapHandle` 0, and a worker holding its own reference to this object
    // delivers the handle through `AsyncCallback`. The worker belongs to the
    // library (Workers()): unloading the library stops it between blocks, and
    // a stopped worker delivers nothing. The worker hands the picture to
    // `AsyncCallback` and then to the `IBitmapHandleCallback` interface, each
    // when set at the time of the request.
    int32_t CreatePictureHandle(const std::u16string& sourceFileName, uint64_t& bitmapHandle);

    // Starts a real-time display of `channel`: 7 without a receiver of its
    // frames (`RealTimeCallback` or `IRealTimeCallback`), 5 for a mode
    // without real-time form (all but 0, 3, 6, 9). `fromCOM`: the object
    // belongs to an automation client, who keeps it alive while the display
    // runs.
    int32_t CreateRealTimeNative(uint32_t channel, bool fromCOM);

    // The client's automation interfaces; the worker of an asynchronous
    // request holds its own references to the ones it calls.
    vm::com::ComPtr<::graphono::IProgress> ProgressCallbackInstance;
    vm::com::ComPtr<::graphono::IBitmapHandleCallback> IBitmapHandleCallback;
    vm::com::ComPtr<::graphono::IBitmapHandleCallback> IRealTimeCallback;
    // Set by the real-time export only.
    TRealTimeCallback RealTimeCallback = nullptr;
    int32_t WASAPIOutputDevice = 0;

    // Progress of the running request: `ResetProgress` starts it with one slot
    // per worker; `ThreadProgress` stores a worker's percentage and reports
    // the mean of all slots; `ReportProgress` passes a percentage on to the
    // host only when it differs from the last one passed. Workers may call
    // these at the same time.
    void ResetProgress(int workers);
    void ThreadProgress(int32_t id, int32_t progress);
    void ReportProgress(int32_t progress);

  private:
    int32_t Check(const std::u16string& sourceFileName, bool fileOutput) const;
    void DeliverProgress(int32_t progress);

    TAudioInstance audio_{true};
    std::mutex progressLock_;
    std::vector<int32_t> FThreadProgresses;
    int32_t FLastProgress = 0;
};

}  // namespace graphono
