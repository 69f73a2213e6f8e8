// The exported functions: each picture call makes its own TGraphono, copies
// the request block into it by the picture property table and runs the
// request; each spectrogram call runs its request over the settings the
// block gives.
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "graphono.h"
#include "graphono/api/request.h"
#include "graphono/automation/spectogram_request.h"
#include "graphono/automation/tgraphono.h"
#include "graphono/automation/worker_registry.h"
#include "graphono/render/png_writer.h"
#include "graphono/source/audio_library.h"

// Hosts in any language lay the block out by these offsets.
static_assert(offsetof(TGraphonoRequest, SourceFileName) == 0);
// These figures hold for 8-byte pointers: the first one fills bytes 0 to 7. With 4-byte pointers
// Channel would start at 4 and the build would stop here.
static_assert(offsetof(TGraphonoRequest, Channel) == 8);
// Channel ends at 12, but the pointer needs a multiple of 8, so bytes 12 to 15 are padding that a
// host must reproduce.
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
// Nine 4-byte fields from 24 end at 60; four bytes of padding bring the next pointer to 64.
static_assert(offsetof(TGraphonoRequest, Caption) == 64);
static_assert(offsetof(TGraphonoRequest, AALevel) == 72);
static_assert(offsetof(TGraphonoRequest, Quantize) == 76);
static_assert(offsetof(TGraphonoRequest, Mode) == 80);
static_assert(offsetof(TGraphonoRequest, Frame) == 84);
static_assert(offsetof(TGraphonoRequest, CenterLine) == 88);
static_assert(offsetof(TGraphonoRequest, AmplitudeScale) == 92);
// Six 4-byte fields from 72 end exactly at 96. One more of them before this field would push it to
// 104 and break hosts built against the old layout.
static_assert(offsetof(TGraphonoRequest, StartSample) == 96);
static_assert(offsetof(TGraphonoRequest, Samples) == 104);
static_assert(offsetof(TGraphonoRequest, PenSize) == 112);
static_assert(offsetof(TGraphonoRequest, ShortModeSamplesTreshold) == 116);
static_assert(offsetof(TGraphonoRequest, Async) == 120);
static_assert(offsetof(TGraphonoRequest, WASAPIOutputDevice) == 124);
static_assert(offsetof(TGraphonoRequest, ThreadCount) == 128);
// ThreadCount ends at 132, so bytes 132 to 135 are padding. A 4-byte field put there would move
// nothing behind it, and no assert would notice it.
static_assert(offsetof(TGraphonoRequest, NativeProgressCallback) == 136);
static_assert(offsetof(TGraphonoRequest, RealTimeCallback) == 144);
static_assert(offsetof(TGraphonoRequest, AsyncCallback) == 152);
static_assert(offsetof(TGraphonoRequest, ColorCallback) == 160);
static_assert(offsetof(TGraphonoRequest, User) == 168);
static_assert(sizeof(TGraphonoRequest) == 176);

static_assert(offsetof(TSpectogramRequest, SourceFileName) == 0);
static_assert(offsetof(TSpectogramRequest, OutputFileName) == 8);
// Here both pointers come first and fourteen 4-byte fields follow: 16 + 14 x 4 = 72, already a
// multiple of 8, so this block has no padding.
static_assert(offsetof(TSpectogramRequest, Width) == 16);
static_assert(offsetof(TSpectogramRequest, Height) == 20);
static_assert(offsetof(TSpectogramRequest, BackgroundColor) == 24);
static_assert(offsetof(TSpectogramRequest, StartHue) == 28);
static_assert(offsetof(TSpectogramRequest, HueDivider) == 32);
static_assert(offsetof(TSpectogramRequest, FrequencyLimit) == 36);
static_assert(offsetof(TSpectogramRequest, FFTSize) == 40);
static_assert(offsetof(TSpectogramRequest, Quantize) == 44);
static_assert(offsetof(TSpectogramRequest, MarginPlusOne) == 48);
static_assert(offsetof(TSpectogramRequest, AALevel) == 52);
static_assert(offsetof(TSpectogramRequest, Async) == 56);
static_assert(offsetof(TSpectogramRequest, Channel) == 60);
static_assert(offsetof(TSpectogramRequest, RealTimeSleepBetweenFrames) == 64);
static_assert(offsetof(TSpectogramRequest, RealTimeMode) == 68);
static_assert(offsetof(TSpectogramRequest, User) == 72);
static_assert(offsetof(TSpectogramRequest, NativeProgressCallback) == 80);
static_assert(offsetof(TSpectogramRequest, AsyncCallback) == 88);
static_assert(offsetof(TSpectogramRequest, RealTimeCallback) == 96);
static_assert(offsetof(TSpectogramRequest, ColorCallback) == 104);
static_assert(sizeof(TSpectogramRequest) == 112);

using vm::files::Reason;
// Graphono_LastWriteFailure hands a Reason out by a plain cast, so the public numbers must equal
// the internal ones. A reason renumbered on one side stops the build instead of giving hosts a
// wrong cause.
static_assert(GRAPHONO_WRITE_OK == int(Reason::None));
static_assert(GRAPHONO_WRITE_FOLDER_MISSING == int(Reason::FolderMissing));
static_assert(GRAPHONO_WRITE_NO_PERMISSION == int(Reason::NoPermission));
static_assert(GRAPHONO_WRITE_READ_ONLY == int(Reason::ReadOnly));
static_assert(GRAPHONO_WRITE_NO_SPACE == int(Reason::NoSpace));
static_assert(GRAPHONO_WRITE_NAME_TOO_LONG == int(Reason::NameTooLong));
static_assert(GRAPHONO_WRITE_IS_FOLDER == int(Reason::IsFolder));
static_assert(GRAPHONO_WRITE_IS_DEVICE == int(Reason::IsDevice));
static_assert(GRAPHONO_WRITE_IS_PIPE == int(Reason::IsPipe));
static_assert(GRAPHONO_WRITE_OTHER == int(Reason::Other));
static_assert(GRAPHONO_WRITE_TOO_LARGE == int(Reason::TooLarge));

namespace {

using graphono::TGraphono;

// One per thread, so requests running at once on other threads cannot overwrite the answer a host
// is about to ask for. The two file exports set it; the handle exports leave it as it was.
thread_local Reason lastWriteFailure = Reason::None;

// Steps shared by both exports: a new object takes the block's fields that
// the export reads, each by its property's rule.
std::shared_ptr<TGraphono> ObjectFor(const TGraphonoRequest& request, unsigned exportMask) {
    auto object = std::make_shared<TGraphono>();
    graphono::CopyRequest(request, *object, exportMask);
    return object;
}

}  // namespace

extern "C" GRAPHONO_API int32_t Graphono_CreatePicture(const TGraphonoRequest* Request) {
    lastWriteFailure = Reason::None;
    // The result is dropped on purpose: this clears a failure left by earlier work, which would
    // otherwise be reported as this request's.
    graphono::TakeSaveFailure();
    if (Request == nullptr) return GRAPHONO_ERROR;
    // Starts as the error code, so an exception caught below leaves the right result without
    // further code.
    int32_t result = GRAPHONO_ERROR;
    try {
        result = ObjectFor(*Request, graphono::PictureExport)
                     ->CreatePicture(graphono::SourceName(*Request),
                                     graphono::Utf16Text(Request->OutputFileName));
    } catch (const std::exception&) {
        // the request failed: GRAPHONO_ERROR
    }
    // Placed after the handler so that it runs whether the request returned or threw; a save that
    // failed by throwing still gets its reason recorded.
    lastWriteFailure = graphono::TakeSaveFailure().reason;
    return result;
}

extern "C" GRAPHONO_API int32_t Graphono_LastWriteFailure(void) {
    return static_cast<int32_t>(lastWriteFailure);
}

extern "C" GRAPHONO_API int32_t Graphono_CreatePictureHandle(const TGraphonoRequest* Request,
                                                             uint64_t* BitmapHandle) {
    // Cleared before the null checks, so a caller who passes a handle address but no request still
    // finds 0 there rather than an old handle.
    if (BitmapHandle != nullptr) *BitmapHandle = 0;
    if (Request == nullptr || BitmapHandle == nullptr) return GRAPHONO_ERROR;
    try {
        // HandleExport selects the fields this export reads, which differ from those of
        // PictureExport; a field missing from the mask would keep the new object's default.
        return ObjectFor(*Request, graphono::HandleExport)
            ->CreatePictureHandle(graphono::SourceName(*Request), *BitmapHandle);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

extern "C" GRAPHONO_API int32_t Graphono_CreateSpectogram(const TSpectogramRequest* Request) {
    lastWriteFailure = Reason::None;
    graphono::TakeSaveFailure();
    // Comes after the reset above, so a null request gives result 1 with GRAPHONO_WRITE_OK as its
    // write failure.
    if (Request == nullptr) return GRAPHONO_ERROR;
    int32_t result = GRAPHONO_ERROR;
    try {
        // As a new spectrogram object would: bind the audio library and
        // count this request among its users.
        const graphono::TAudioInstance audio(false);
        // The audio instance is local to the try block: it lasts through the drawing and is
        // released before the write failure is fetched, also when drawing throws.
        result = graphono::CreateSpectogram(graphono::SettingsOf(*Request, false),
                                            graphono::Utf16Text(Request->SourceFileName),
                                            graphono::Utf16Text(Request->OutputFileName));
    } catch (const std::exception&) {
        // the request failed: GRAPHONO_ERROR
    }
    lastWriteFailure = graphono::TakeSaveFailure().reason;
    return result;
}

extern "C" GRAPHONO_API int32_t Graphono_CreateSpectogramHandle(const TSpectogramRequest* Request,
                                                                uint64_t* BitmapHandle) {
    if (BitmapHandle != nullptr) *BitmapHandle = 0;
    if (Request == nullptr || BitmapHandle == nullptr) return GRAPHONO_ERROR;
    try {
        const graphono::TAudioInstance audio(false);
        // SettingsOf gets true here and false in the file export, so a change to how it reads the
        // block has to be checked for both.
        return graphono::CreateSpectogramHandle(graphono::SettingsOf(*Request, true),
                                                graphono::Utf16Text(Request->SourceFileName),
                                                *BitmapHandle);
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

// A minor version of 256 would add 256 x 256 = 65536 and read as the next major version; 255 adds
// 65280 and still fits below it.
static_assert(GRAPHONO_VERSION_MINOR < 256 && GRAPHONO_VERSION_PATCH < 256,
              "the packed version keeps a byte for the minor version and one for the patch");

extern "C" GRAPHONO_API uint32_t Graphono_GetVersion() {
    // The unsigned factors keep the whole sum unsigned, so a large major version cannot overflow a
    // signed int.
    return GRAPHONO_VERSION_MAJOR * 65536u + GRAPHONO_VERSION_MINOR * 256u + GRAPHONO_VERSION_PATCH;
}
