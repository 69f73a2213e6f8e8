#include "graphono/automation/spectogram_request.h"

#include <exception>
#include <stop_token>

#include "graphono/automation/async_delivery.h"
#include "graphono/automation/worker_registry.h"
#include "graphono/render/png_writer.h"
#include "graphono/source/audio_library.h"
#include "graphono/source/audio_source.h"
#include "graphono/spectrogram/spectogram_picture.h"
#include "vorimend/utf.h"

namespace graphono {

namespace {

// The renderer's progress receiver: the client's IProgress, then the host's
// plain callback, each with the settings' User and when set.
class TSpectogramProgress final : public vm::ProgressSink {
  public:
    TSpectogramProgress(const TSpectogramSettings& s, const TSpectogramClient& client)
        : callback_(s.NativeProgressCallback),
          client_(client.Progress.Get()),
          user_(static_cast<uint64_t>(s.User)) {}
    void Progress(int percent) override {
        if (client_ != nullptr) client_->ProgressCallback(percent, user_);
        if (callback_ != nullptr) callback_(percent, user_);
    }
    // Null without either receiver: the renderer then reports nothing.
    vm::ProgressSink* Receiver() {
        return callback_ != nullptr || client_ != nullptr ? this : nullptr;
    }

  private:
    TProgressCallback callback_;
    IProgress* client_;
    uint64_t user_;
};

void Draw(const TSpectogramSettings& s, const TSpectogramClient& client,
          const std::u16string& source, TPicture& picture, std::stop_token stop = {}) {
    TSpectogramProgress progress(s, client);
    DrawSpectogram(source, s, picture, progress.Receiver(), std::move(stop),
                   GRAPHONO_PICTURE_MEMORY_BUDGET);
}

}  // namespace

TSpectogramSettings SettingsOf(const TSpectogramRequest& r, bool handleExport) {
    TSpectogramSettings s;
    s.Width = r.Width;
    s.Height = r.Height;
    s.BackgroundColor = r.BackgroundColor;
    s.StartHue = r.StartHue;
    s.HueDivider = r.HueDivider;
    s.FrequencyLimit = r.FrequencyLimit;
    s.FFTSize = r.FFTSize;
    if (!handleExport) s.Quantize = r.Quantize;
    // Any negative value stands for a border below 0, which is refused.
    if (r.MarginPlusOne != 0) s.Margin = r.MarginPlusOne > 0 ? r.MarginPlusOne - 1 : -1;
    if (r.AALevel >= 1) s.AALevel = r.AALevel;
    s.User = r.User;
    if (handleExport) {
        s.Async = r.Async != 0;
        s.AsyncCallback = r.AsyncCallback;
    }
    s.NativeProgressCallback = r.NativeProgressCallback;
    return s;
}

int32_t CreateSpectogram(const TSpectogramSettings& s, const std::u16string& sourceFileName,
                         const std::u16string& outputFileName, const TSpectogramClient& client) {
    try {
        if (!IsRegularFile(sourceFileName)) return GRAPHONO_NO_SOURCE;
        if (AudioCore() == nullptr) return GRAPHONO_NO_AUDIO;
        if (!TheImageLibrary().Loaded()) return GRAPHONO_NO_IMAGE_LIBRARY;
        if (!SpectogramProblem(s).empty()) return GRAPHONO_ERROR;
        TPicture picture(TBackend::Memory);
        Draw(s, client, sourceFileName, picture);
        // A source that is not audio gives no picture: the request failed,
        // and a file already at the output stays as it was.
        if (picture.Empty()) return GRAPHONO_ERROR;
        return TheImageLibrary().SavePng(picture.Bitmap(), vm::FileNameFromUtf16(outputFileName),
                                         s.Quantize != 0)
                   ? GRAPHONO_OK
                   : GRAPHONO_ERROR;
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

int32_t CreateSpectogramHandle(const TSpectogramSettings& s, const std::u16string& sourceFileName,
                               uint64_t& bitmapHandle, const TSpectogramClient& client) {
    bitmapHandle = 0;
    try {
        if (!IsRegularFile(sourceFileName)) return GRAPHONO_NO_SOURCE;
        if (AudioCore() == nullptr) return GRAPHONO_NO_AUDIO;
        if (s.Async && s.AsyncCallback == nullptr && !client.Receiver)
            return GRAPHONO_NO_ASYNC_CALLBACK;
        if (!SpectogramProblem(s).empty()) return GRAPHONO_ERROR;
        if (s.Async) {
            // The worker draws from its own copy of the settings and keeps
            // the client's object and interfaces until it ends, so the client
            // may let go of the object at once. A picture that came out
            // empty, failed or was stopped is not delivered.
            Workers().Start([s, sourceFileName, client](std::stop_token stop) {
                uint64_t handle = 0;
                try {
                    TPicture picture(TBackend::TGDIReleaseBackend);
                    Draw(s, client, sourceFileName, picture, std::move(stop));
                    if (picture.Empty()) return;
                    handle = picture.ReleaseHandle();
                } catch (const std::exception&) {
                    return;
                }
                DeliverAsyncPicture(handle, static_cast<uint64_t>(s.User), s.AsyncCallback,
                                    client.Receiver.Get());
            });
            return GRAPHONO_OK;
        }
        TPicture picture(TBackend::TGDIReleaseBackend);
        Draw(s, client, sourceFileName, picture);
        if (!picture.Empty()) bitmapHandle = picture.ReleaseHandle();
        return GRAPHONO_OK;
    } catch (const std::exception&) {
        return GRAPHONO_ERROR;
    }
}

}  // namespace graphono
