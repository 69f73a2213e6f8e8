// The exported functions: each picture call makes its own TGraphono, applies
// the request block through the object's setters and runs the request.
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "graphono.h"
#include "graphono/api/request.h"
#include "graphono/api/tgraphono.h"
#include "graphono/api/worker_registry.h"

// Hosts in any language lay the block out by these offsets.
static_assert(offsetof(TGraphonoRequest, SourceFileName) == 0);
static_assert(offsetof(TGraphonoRequest, Channel) == 8);
static_assert(offsetof(TGraphonoRequest, OutputFileName) == 16);
static_assert(offsetof(TGraphonoRequest, Width) == 24);
static_assert(offsetof(TGraphonoRequest, Height) == 28);
static_assert(offsetof(TGraphonoRequest, TopColor) == 32);
static_assert(offsetof(TGraphonoRequest, BottomColor) == 36);
static_assert(offsetof(TGraphonoRequest, BackgroundColor) == 40);
static_assert(offsetof(TGraphonoRequest, CaptionColor) == 44);
static_assert(offsetof(TGraphonoRequest, FrameTopColor) == 48);
static_assert(offsetof(TGraphonoRequest, FrameBottomColor) == 52);
static_assert(offsetof(TGraphonoRequest, CenterLineColor) == 56);
static_assert(offsetof(TGraphonoRequest, Caption) == 64);
static_assert(offsetof(TGraphonoRequest, AALevel) == 72);
static_assert(offsetof(TGraphonoRequest, Quantize) == 76);
static_assert(offsetof(TGraphonoRequest, Mode) == 80);
static_assert(offsetof(TGraphonoRequest, Frame) == 84);
static_assert(offsetof(TGraphonoRequest, CenterLine) == 88);
static_assert(offsetof(TGraphonoRequest, AmplitudeScale) == 92);
static_assert(offsetof(TGraphonoRequest, StartSample) == 96);
static_assert(offsetof(TGraphonoRequest, Samples) == 104);
static_assert(offsetof(TGraphonoRequest, PenSize) == 112);
static_assert(offsetof(TGraphonoRequest, ShortModeSamplesTreshold) == 116);
static_assert(offsetof(TGraphonoRequest, Async) == 120);
static_assert(offsetof(TGraphonoRequest, WASAPIOutputDevice) == 124);
static_assert(offsetof(TGraphonoRequest, ThreadCount) == 128);
static_assert(offsetof(TGraphonoRequest, NativeProgressCallback) == 136);
static_assert(offsetof(TGraphonoRequest, RealTimeCallback) == 144);
static_assert(offsetof(TGraphonoRequest, AsyncCallback) == 152);
static_assert(offsetof(TGraphonoRequest, ColorCallback) == 160);
static_assert(offsetof(TGraphonoRequest, User) == 168);
static_assert(sizeof(TGraphonoRequest) == 176);

namespace {

using graphono::TGraphono;

// Steps shared by both exports; `handleOutput` adds the fields only the
// handle export reads.
std::shared_ptr<TGraphono> ObjectFor(const TGraphonoRequest& request, bool handleOutput) {
    auto object = std::make_shared<TGraphono>();
    object->SetMode(request.Mode);
    object->SetStartSample(request.StartSample);
    object->SetSamples(request.Samples);
    object->SetPenSize(request.PenSize);
    object->SetShortModeSamplesTreshold(request.ShortModeSamplesTreshold);
    object->SetDimensions(request.Width, request.Height);
    object->SetColors(request.TopColor, request.BottomColor, request.BackgroundColor,
                      request.CaptionColor, request.FrameTopColor, request.FrameBottomColor,
                      request.CenterLineColor);
    object->SetCaption(graphono::Utf16Text(request.Caption));
    object->SetAALevel(request.AALevel);
    object->SetQuantize(request.Quantize);
    object->SetFrame(request.Frame);
    object->SetCenterLine(request.CenterLine);
    object->SetAmplitudeScale(request.AmplitudeScale);
    if (handleOutput) object->Async = request.Async != 0;
    object->ThreadCount = request.ThreadCount;
    object->SetUser(request.User);
    object->NativeProgressCallback = request.NativeProgressCallback;
    if (handleOutput) object->AsyncCallback = request.AsyncCallback;
    object->ColorCallback = request.ColorCallback;
    return object;
}

}  // namespace

extern "C" GRAPHONO_API int32_t Graphono_CreatePicture(const TGraphonoRequest* Request) {
    if (Request == nullptr) return GRAPHONO_ERROR;
    try {
        return ObjectFor(*Request, false)
            ->CreatePicture(graphono::SourceName(*Request),
                            graphono::Utf16Text(Request->OutputFileName));
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

extern "C" GRAPHONO_API int32_t Graphono_CreatePictureHandle(const TGraphonoRequest* Request,
                                                             uint64_t* BitmapHandle) {
    if (BitmapHandle != nullptr) *BitmapHandle = 0;
    if (Request == nullptr || BitmapHandle == nullptr) return GRAPHONO_ERROR;
    try {
        return ObjectFor(*Request, true)
            ->CreatePictureHandle(graphono::SourceName(*Request), *BitmapHandle);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

static_assert(GRAPHONO_VERSION_MINOR < 256 && GRAPHONO_VERSION_PATCH < 256,
              "the packed version keeps a byte for the minor version and one for the patch");

extern "C" GRAPHONO_API uint32_t Graphono_GetVersion() {
    return GRAPHONO_VERSION_MAJOR * 65536u + GRAPHONO_VERSION_MINOR * 256u + GRAPHONO_VERSION_PATCH;
}

// Asked by an in-process server's host before it unloads the library: 0
// (S_OK) when it may, 1 (S_FALSE) while an asynchronous worker runs. Objects
// live only within an export call or in a worker, so the workers decide.
extern "C" GRAPHONO_API int32_t DllCanUnloadNow() {
    return graphono::Workers().ActiveWorkerCount() == 0 ? 0 : 1;
}
