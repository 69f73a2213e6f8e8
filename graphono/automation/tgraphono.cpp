/*
 * Turns an audio source into a waveform picture, written as a PNG file or handed out as a bitmap
 * handle. Settings collect in the object through its setters; a request then runs Check, Prepare
 * and Draw, and each step relies on the one before. Prepare settles the drawing mode and copies
 * the look into a PictureRequest, and Draw picks the renderer from a table indexed by that mode.
 * An asynchronous request draws on a library worker that shares ownership of the object. Renderers
 * report percentages through small adapters into the object's progress state, which one mutex
 * guards.
 */
#include "graphono/automation/tgraphono.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "graphono/automation/async_delivery.h"
#include "graphono/automation/worker_registry.h"
#include "graphono/properties/store_property.h"
#include "graphono/render/caption.h"
#include "graphono/render/picture.h"
#include "graphono/render/png_writer.h"
#include "graphono/render/power/power_picture.h"
#include "graphono/render/power/sample_picture_options.h"
#include "graphono/render/waveform/pcm_picture.h"
#include "graphono/render/waveform/pcm_stereo_picture.h"
#include "graphono/render/waveform/pcm_threads.h"
#include "graphono/render/worker_share.h"
#include "graphono/source/audio_source.h"
#include "vorimend/utf.h"

namespace graphono {

// With a threshold below 1 the width decides: a range goes to mode 3 when it has fewer than two
// samples a column. At width 800, 1599 samples give 799 and switch, while 1600 give 800 and keep
// the mode. A threshold of 1 or more replaces that rule by a plain count. Zero or negative samples
// keep the mode either way.
int32_t ShortMode(int32_t mode, int64_t samples, int32_t width, int32_t shortModeSamplesTreshold) {
    if (shortModeSamplesTreshold < 1) return samples > 0 && samples / 2 < width ? 3 : mode;
    return samples > 0 && samples < shortModeSamplesTreshold ? 3 : mode;
}

int WorkerCount(int32_t useMode, uint32_t threadCount) {
    if (useMode == 0 || useMode == 3 || useMode == 6 || useMode == 9) return 1;
    return WorkerThreadCount(threadCount);
}

bool FitsPictureMemoryBudget(int32_t width, int32_t height, int32_t aaLevel) {
    // An int64_t level makes both products below 64-bit, so a large width times the level cannot
    // overflow int32_t. 4000 x 1000 at level 2 is 8000 columns by 2000 rows, 64,000,000 bytes.
    const int64_t level = aaLevel >= 2 ? aaLevel : 1;
    const int64_t columns = width * level;
    const int64_t rows = height * level;
    // An empty picture needs no memory, and returning here also keeps zero out of the division
    // below.
    if (columns <= 0 || rows <= 0) return true;
    // columns * rows * 4 <= budget, without the product overflowing.
    return columns <= static_cast<int64_t>(GRAPHONO_PICTURE_MEMORY_BUDGET / 4) / rows;
}

namespace {

// Sizes the Renderers table and bounds the mode in Check. A higher maximum of the Mode property
// needs a new table entry too, since std::array fills missing entries with null pointers.
constexpr int32_t ModeCount = static_cast<int32_t>(PictureProperty("Mode").Maximum) + 1;

// What a picture request has settled before the picture is drawn.
struct PictureRequest {
    std::u16string Source;
    // The mode after ShortMode, which can differ from the object's Mode; the renderers must go by
    // this one.
    int32_t UseMode = 0;
    bool ReportsProgress = false;  // the host asked for progress
    TPictureStyle Style;
    // Raised when the library stops the worker of an asynchronous request.
    std::stop_token Stop;
    // Filled only for modes 0 to 2. PowerOptions dereferences it, so a power renderer must not be
    // reached with any other mode.
    std::optional<TSamplePictureOptions> Options;  // the power modes' options
};

// A renderer's percentages, on their way to the object's host.
class TDirectProgress final : public vm::ProgressSink {
  public:
    explicit TDirectProgress(TGraphono& g) : g_(g) {}
    void Progress(int percent) override { g_.ReportProgress(percent); }

  private:
    TGraphono& g_;
};

// A worker's percentage, on its way into the object's mean of all workers.
class TThreadProgress final : public TWorkerProgress {
  public:
    explicit TThreadProgress(TGraphono& g) : g_(g) {}
    void Progress(int32_t id, int32_t percent) override { g_.ThreadProgress(id, percent); }

  private:
    TGraphono& g_;
};

// Where a renderer reports: directly, or worker by worker. Both receive
// nothing when the host asked for no progress.
struct TProgressReceivers {
    vm::ProgressSink& Direct;
    TWorkerProgress& Workers;
};

using Renderer = void (*)(const TGraphono&, const PictureRequest&, TPicture&,
                          const TProgressReceivers&);

// The options every PCM renderer reads, from the object and the request.
void FillPcmOptions(const TGraphono& g, const PictureRequest& request,
                    TPCMPictureOptions& options) {
    options.Style = request.Style;
    options.StartSample = g.StartSample;
    options.Samples = g.Samples;
    options.Stop = request.Stop;
    // Modes 6 to 8 share their renderers with the peak modes 3 to 5, and this flag is what tells
    // them apart.
    options.Average = request.UseMode == 6 || request.UseMode == 7 || request.UseMode == 8;
    options.AmplitudeScale = g.AmplitudeScale;
}

void DrawPcmMono(const TGraphono& g, const PictureRequest& request, TPicture& picture,
                 const TProgressReceivers& progress) {
    TPCMPictureOptions options;
    FillPcmOptions(g, request, options);
    options.PenSize = g.PenSize;
    options.ShortModeSamplesTreshold = g.ShortModeSamplesTreshold;
    DrawPCMPicture(request.Source, picture, g.GraphicsWidth, g.GraphicsHeight, options,
                   progress.Direct);
}

// The power modes draw from the options the request prepared for them.
TSamplePictureOptions PowerOptions(const PictureRequest& request) {
    // Works on a copy because the request is const here. The stop token is added this late because
    // Prepare fills the options before a worker's token exists.
    TSamplePictureOptions options = *request.Options;
    options.Stop = request.Stop;
    return options;
}

void DrawPower(const TGraphono&, const PictureRequest& request, TPicture& picture,
               const TProgressReceivers& progress) {
    DrawPowerPicture(request.Source, picture, PowerOptions(request), progress.Direct);
}

void DrawPowerThreads(const TGraphono&, const PictureRequest& request, TPicture& picture,
                      const TProgressReceivers&) {
    DrawPowerPictureThreads(request.Source, picture, PowerOptions(request));
}

void DrawPowerSlices(const TGraphono&, const PictureRequest& request, TPicture& picture,
                     const TProgressReceivers& progress) {
    DrawPowerPictureThreadBitmaps(request.Source, picture, PowerOptions(request), progress.Workers);
}

void DrawPcmStereo(const TGraphono& g, const PictureRequest& request, TPicture& picture,
                   const TProgressReceivers& progress) {
    TPCMPictureOptions options;
    FillPcmOptions(g, request, options);
    DrawPCMStereoPicture(request.Source, picture, g.GraphicsWidth, g.GraphicsHeight, options,
                         progress.Direct);
}

// Modes 4, 7, 10 (columns computed by workers) and 5, 8, 11 (slices drawn by
// workers); their workers report one by one.
void DrawPcmWorkers(const TGraphono& g, const PictureRequest& request, TPicture& picture,
                    const TProgressReceivers& progress) {
    TPCMThreadsOptions options;
    FillPcmOptions(g, request, options);
    options.ThreadCount = g.ThreadCount;
    options.ThreadProgress = &progress.Workers;
    using Draw =
        bool (*)(const std::u16string&, TPicture&, int32_t, int32_t, const TPCMThreadsOptions&);
    Draw draw = nullptr;
    // Mono peak and average share a draw function, since Average in the options separates them.
    // The table sends only modes 5 and 8 to the default, which draws slices.
    switch (request.UseMode) {
        case 4:
        case 7:
            draw = DrawPCMPictureThreads;
            break;
        case 10:
            draw = DrawPCMStereoPictureThreads;
            break;
        case 11:
            draw = DrawPCMStereoPictureThreadBitmaps;
            break;
        default:
            draw = DrawPCMPictureThreadBitmaps;
    }
    draw(request.Source, picture, g.GraphicsWidth, g.GraphicsHeight, options);
}

// The renderer of each mode, by mode number.
constexpr std::array<Renderer, ModeCount> Renderers = {
    DrawPower,         // 0 power, single worker
    DrawPowerThreads,  // 1 power, columns computed by workers
    DrawPowerSlices,   // 2 power, slices rendered by workers
    DrawPcmMono,       // 3 mono peak
    DrawPcmWorkers,    // 4 mono peak, columns computed by workers
    DrawPcmWorkers,    // 5 mono peak, slices rendered by workers
    DrawPcmMono,       // 6 mono average
    DrawPcmWorkers,    // 7 mono average, columns computed by workers
    DrawPcmWorkers,    // 8 mono average, slices rendered by workers
    DrawPcmStereo,     // 9 stereo peak
    DrawPcmWorkers,    // 10 stereo peak, columns computed by workers
    DrawPcmWorkers,    // 11 stereo peak, slices rendered by workers
};

bool StartsWith(const std::u16string& text, std::u16string_view prefix) {
    // compare clamps the length to the text, so a text shorter than the prefix is simply unequal
    // and nothing throws.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The look every renderer family shares, from the object's settings.
TPictureStyle StyleOf(const TGraphono& g) {
    TPictureStyle style;
    style.BackgroundColor = g.GraphicsBackgroundColor;
    style.TopColor = g.GraphicsTopColor;
    style.BottomColor = g.GraphicsBottomColor;
    style.FrameTopColor = g.GraphicsFrameTopColor;
    style.FrameBottomColor = g.GraphicsFrameBottomColor;
    style.CenterLineColor = g.GraphicsCenterLineColor;
    style.Frame = g.Frame;
    style.CenterLine = g.CenterLine;
    style.AALevel = g.AALevel;
    style.ColorCallback = g.ColorCallback;
    style.User = g.User;
    return style;
}

PictureRequest Prepare(TGraphono& g, const std::u16string& source) {
    PictureRequest request;
    request.Source = source;
    // The mode has to be settled first, because the number of progress slots depends on it. Mode 5
    // with 100 samples, width 800 and threshold 0 becomes mode 3 (100 / 2 is below 800) and so
    // gets one slot.
    request.UseMode = ShortMode(g.Mode, g.Samples, g.GraphicsWidth, g.ShortModeSamplesTreshold);
    // Runs before drawing starts, even for an asynchronous request, so a worker's first report
    // finds its slot.
    g.ResetProgress(WorkerCount(request.UseMode, g.ThreadCount));
    request.ReportsProgress =
        g.NativeProgressCallback != nullptr || static_cast<bool>(g.ProgressCallbackInstance);
    request.Style = StyleOf(g);
    // The power renderers get their settings from these options and not from the object, so a
    // setting they need has to be copied here.
    if (request.UseMode < 3) {
        TSamplePictureOptions& o = request.Options.emplace();
        o.FileName = source;
        o.Width = g.GraphicsWidth;
        o.Height = g.GraphicsHeight;
        o.Style = request.Style;
        o.Amplitude = g.AmplitudeScale;
        o.StartSample = g.StartSample;
        o.Samples = g.Samples;
        o.ThreadCount = g.ThreadCount;
    }
    return request;
}

// Draws the picture of a prepared request and its caption.
void Draw(TGraphono& g, const PictureRequest& request, TPicture& picture) {
    // The receivers live on this stack frame, so a renderer may not keep a reference to them after
    // it returns.
    TDirectProgress direct(g);
    vm::NullProgress none;
    TThreadProgress threads(g);
    TNoWorkerProgress noThreads;
    const TProgressReceivers progress = request.ReportsProgress
                                            ? TProgressReceivers{direct, threads}
                                            : TProgressReceivers{none, noThreads};
    // The index is in range because Check admits modes 0 to ModeCount - 1 and ShortMode returns
    // either that mode or 3.
    Renderers[static_cast<std::size_t>(request.UseMode)](g, request, picture, progress);
    // The caption goes on last so that the renderer cannot paint over it.
    if (!g.Caption.empty())
        DrawCaption(picture.Bitmap(), vm::Utf16ToUtf8(g.Caption), g.GraphicsCaptionColor);
}

}  // namespace

int32_t TGraphono::SetMode(int32_t value) {
    // The setter returns 0 for any value; Check tests the mode when a picture is requested.
    StoreProperty(PictureProperty("Mode"), *this, value);
    return 0;
}
int32_t TGraphono::SetStartSample(int64_t value) {
    StoreProperty(PictureProperty("StartSample"), *this, value);
    return 0;
}
int32_t TGraphono::SetSamples(int64_t value) {
    StoreProperty(PictureProperty("Samples"), *this, value);
    return 0;
}
int32_t TGraphono::SetPenSize(float value) {
    StoreProperty(PictureProperty("PenSize"), *this, value);
    return 0;
}
int32_t TGraphono::SetShortModeSamplesTreshold(int32_t value) {
    StoreProperty(PictureProperty("ShortModeSamplesTreshold"), *this, value);
    return 0;
}
int32_t TGraphono::SetDimensions(int32_t width, int32_t height) {
    StoreProperty(PictureProperty("GraphicsWidth"), *this, width);
    StoreProperty(PictureProperty("GraphicsHeight"), *this, height);
    return 0;
}
int32_t TGraphono::SetColors(int64_t topColor, int64_t bottomColor, int64_t backgroundColor,
                             int64_t captionColor, int64_t frameTopColor, int64_t frameBottomColor,
                             int64_t centerLineColor) {
    StoreProperty(PictureProperty("GraphicsTopColor"), *this, topColor);
    StoreProperty(PictureProperty("GraphicsBottomColor"), *this, bottomColor);
    StoreProperty(PictureProperty("GraphicsBackgroundColor"), *this, backgroundColor);
    StoreProperty(PictureProperty("GraphicsCaptionColor"), *this, captionColor);
    StoreProperty(PictureProperty("GraphicsFrameTopColor"), *this, frameTopColor);
    StoreProperty(PictureProperty("GraphicsFrameBottomColor"), *this, frameBottomColor);
    StoreProperty(PictureProperty("GraphicsCenterLineColor"), *this, centerLineColor);
    return 0;
}
int32_t TGraphono::SetCaption(std::u16string value) {
    StoreProperty(PictureProperty("Caption"), *this, std::move(value));
    return 0;
}
int32_t TGraphono::SetAALevel(int32_t value) {
    StoreProperty(PictureProperty("AALevel"), *this, value);
    return 0;
}
int32_t TGraphono::SetQuantize(int32_t value) {
    StoreProperty(PictureProperty("Quantize"), *this, value);
    return 0;
}
int32_t TGraphono::SetUser(uint64_t value) {
    StoreProperty(PictureProperty("User"), *this, value);
    return 0;
}
int32_t TGraphono::SetFrame(int32_t value) {
    StoreProperty(PictureProperty("Frame"), *this, value);
    return 0;
}
int32_t TGraphono::SetAmplitudeScale(float value) {
    StoreProperty(PictureProperty("AmplitudeScale"), *this, value);
    return 0;
}
int32_t TGraphono::SetCenterLine(int32_t value) {
    StoreProperty(PictureProperty("CenterLine"), *this, value);
    return 0;
}
int32_t TGraphono::SetAsync(int32_t value) {
    StoreProperty(PictureProperty("Async"), *this, value);
    return 0;
}
int32_t TGraphono::FreeBASS(int32_t value) {
    audio_.DoFreeBASS = value != 0;
    return 0;
}

int32_t TGraphono::SetProgress(::graphono::IProgress* value) {
    ProgressCallbackInstance = vm::com::ComPtr<::graphono::IProgress>(value);
    return 0;
}
int32_t TGraphono::SetBitmapHandleCallback(::graphono::IBitmapHandleCallback* value) {
    // An asynchronous request copies this pointer when it starts, so a change here affects later
    // requests only.
    IBitmapHandleCallback = vm::com::ComPtr<::graphono::IBitmapHandleCallback>(value);
    return 0;
}
int32_t TGraphono::SetRealTimeCallback(::graphono::IBitmapHandleCallback* value) {
    IRealTimeCallback = vm::com::ComPtr<::graphono::IBitmapHandleCallback>(value);
    return 0;
}

bool SourceExists(const std::u16string& sourceFileName) {
    // Only an exact upper-case prefix skips the file test, because such a name stands for no file
    // on disk.
    if (StartsWith(sourceFileName, u"BASSCHANNEL:") || StartsWith(sourceFileName, u"POINTER:"))
        return true;
    return IsRegularFile(sourceFileName);
}

int32_t LoadBASSFormatPlugin(const std::u16string& fileName) {
    const TAudioCore* core = AudioCore();
    if (core == nullptr) return GRAPHONO_ERROR;
    // PluginLoad returns a plug-in handle, 0 on failure. The converted name is a temporary, which
    // lives until the call has returned.
    return core->PluginLoad(vm::FileNameFromUtf16(fileName).c_str(), BASS_UNICODE) != 0
               ? GRAPHONO_OK
               : GRAPHONO_ERROR;
}

int32_t TGraphono::Check(const std::u16string& sourceFileName, bool fileOutput) const {
    // The first failing test decides the code, so a request with a missing file and a bad mode
    // reports GRAPHONO_NO_SOURCE.
    if (!SourceExists(sourceFileName)) return GRAPHONO_NO_SOURCE;
    if (AudioCore() == nullptr) return GRAPHONO_NO_AUDIO;
    if (AudioMixer() == nullptr) return GRAPHONO_NO_MIXER;
    if (Mode < 0 || Mode >= ModeCount) return GRAPHONO_BAD_MODE;
    if (fileOutput && !TheImageLibrary().Loaded()) return GRAPHONO_NO_IMAGE_LIBRARY;
    if (!fileOutput && Async && AsyncCallback == nullptr && !IBitmapHandleCallback)
        return GRAPHONO_NO_ASYNC_CALLBACK;
    if (!FitsPictureMemoryBudget(GraphicsWidth, GraphicsHeight, AALevel)) return GRAPHONO_ERROR;
    return GRAPHONO_OK;
}

int32_t TGraphono::CreatePicture(const std::u16string& sourceFileName,
                                 const std::u16string& outputFileName) {
    try {
        // Passing true requires the image library and skips the receiver test, since a file
        // request ignores Async and finishes before it returns.
        if (const int32_t failed = Check(sourceFileName, true); failed != GRAPHONO_OK)
            return failed;
        const PictureRequest request = Prepare(*this, sourceFileName);
        TPicture picture(TBackend::Memory);
        Draw(*this, request, picture);
        // A save that fails is the request's failure: the host must not take
        // an old or missing file for the picture it asked for.
        return TheImageLibrary().SavePng(picture.Bitmap(), vm::FileNameFromUtf16(outputFileName),
                                         Quantize != 0)
                   ? GRAPHONO_OK
                   : GRAPHONO_ERROR;
    } catch (const std::exception&) {
        // Exceptions from drawing or saving, such as std::bad_alloc, become a result code here and
        // do not cross into the host.
        return GRAPHONO_ERROR;
    }
}

int32_t TGraphono::CreatePictureHandle(const std::u16string& sourceFileName,
                                       uint64_t& bitmapHandle) {
    // Cleared first so that each early return, and an asynchronous start, leaves 0 for the host.
    bitmapHandle = 0;
    try {
        if (const int32_t failed = Check(sourceFileName, false); failed != GRAPHONO_OK)
            return failed;
        PictureRequest request = Prepare(*this, sourceFileName);
        // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object; the outer
        // catch turns that into GRAPHONO_ERROR, and no worker starts.
        if (Async) {
            // The worker shares ownership, so the object outlives the call
            // that started it and goes when the picture has been delivered.
            // The library owns the worker: it never outlives the library, and
            // a worker stopped on the way delivers nothing.
            Workers().Start([self = shared_from_this(), request = std::move(request),
                             receiver = IBitmapHandleCallback](std::stop_token stop) mutable {
                uint64_t handle = 0;
                try {
                    // The token exists only once the worker runs, so it joins the request here;
                    // this write is why the lambda is mutable. FillPcmOptions and PowerOptions
                    // pass it on to the renderers.
                    request.Stop = std::move(stop);
                    TPicture picture(TBackend::TGDIReleaseBackend);
                    Draw(*self, request, picture);
                    if (!picture.Empty()) handle = picture.ReleaseHandle();
                } catch (const std::exception&) {
                    return;
                }
                DeliverAsyncPicture(handle, self->User, self->AsyncCallback, receiver.Get());
            });
            // Says only that the worker was started; the picture itself goes to the receivers.
            return GRAPHONO_OK;
        }
        TPicture picture(TBackend::TGDIReleaseBackend);
        Draw(*this, request, picture);
        if (!picture.Empty()) bitmapHandle = picture.ReleaseHandle();
        return GRAPHONO_OK;
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

namespace {

// Real-time displays come through here once they exist; until then a
// request that passed its checks is abandoned rather than reported started.
int32_t StartRealTimeDisplay(TGraphono&, uint32_t, bool) {
    return GRAPHONO_ERROR;
}

}  // namespace

int32_t TGraphono::CreateRealTimeNative(uint32_t channel, bool fromCOM) {
    try {
        // The receiver is tested before the mode, so a request that fails both tests gets
        // GRAPHONO_NO_REALTIME_CALLBACK.
        if (RealTimeCallback == nullptr && !IRealTimeCallback) return GRAPHONO_NO_REALTIME_CALLBACK;
        if (Mode != 0 && Mode != 3 && Mode != 6 && Mode != 9) return GRAPHONO_BAD_MODE;
        return StartRealTimeDisplay(*this, channel, fromCOM);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

void TGraphono::ResetProgress(int workers) {
    std::lock_guard<std::mutex> lock(progressLock_);
    // Starting from 0 means that a first report of 0 counts as a repeat and is not passed on.
    FLastProgress = 0;
    // At least one slot keeps the mean in ThreadProgress from dividing by zero.
    FThreadProgresses.assign(static_cast<std::size_t>(std::max(workers, 1)), 0);
}

void TGraphono::ThreadProgress(int32_t id, int32_t progress) {
    std::lock_guard<std::mutex> lock(progressLock_);
    // An id without a slot is dropped. Before the first ResetProgress there are no slots, so this
    // also returns ahead of the division.
    if (id < 0 || static_cast<std::size_t>(id) >= FThreadProgresses.size()) return;
    FThreadProgresses[static_cast<std::size_t>(id)] = progress;
    // The mean is cut to a whole number: workers at 50, 30, 0 and 0 sum to 80 and give 20. A step
    // from 50 to 51 gives 81 / 4, again 20, which DeliverProgress drops.
    const int64_t sum =
        std::accumulate(FThreadProgresses.begin(), FThreadProgresses.end(), int64_t{0});
    DeliverProgress(static_cast<int32_t>(sum / static_cast<int64_t>(FThreadProgresses.size())));
}

void TGraphono::ReportProgress(int32_t progress) {
    std::lock_guard<std::mutex> lock(progressLock_);
    DeliverProgress(progress);
}

// Called with progressLock_ held: workers that report at the same time are
// passed on one after the other, so the host sees each percentage once and
// in the order they were reached.
void TGraphono::DeliverProgress(int32_t progress) {
    // Only an immediate repeat is dropped; a value lower than the last one is still passed on.
    if (progress == FLastProgress) return;
    FLastProgress = progress;
    // When both receivers are set both are called, the interface first. They run under the lock,
    // so a callback must not start another request on this object: ResetProgress would lock the
    // same mutex again.
    if (ProgressCallbackInstance) ProgressCallbackInstance->ProgressCallback(progress, User);
    if (NativeProgressCallback != nullptr) NativeProgressCallback(progress, User);
}

}  // namespace graphono
