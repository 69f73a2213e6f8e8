// The spectrogram requests over a settings value: their checks in the order
// the result codes are given, the drawing (DrawSpectogram), and the picture
// written as PNG or handed out as a bitmap handle, on the calling thread or
// on a worker of the library. The exports call these with the settings a
// request block gives; the spectrogram object calls them with its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphono.h"
#include "graphono/automation/interfaces.h"
#include "graphono/properties/spectogram_settings.h"

namespace graphono {

// The settings a new spectrogram object has once a request block was applied
// through its setters: an AALevel of 0 or less is refused by its setter and
// keeps 1; MarginPlusOne 0 keeps the border of 5 pixels. The file export
// reads Quantize, the handle export Async and AsyncCallback.
TSpectogramSettings SettingsOf(const TSpectogramRequest& request, bool handleExport);

// The automation client of a spectrogram object, heard before the settings'
// plain callbacks: `Progress` receives each percentage, `Receiver` the
// picture of an asynchronous request (enough for one without AsyncCallback).
// The worker of an asynchronous request keeps `Owner` (the object, which
// holds the client's interfaces) and both interfaces until it ends.
struct TSpectogramClient {
    std::shared_ptr<const void> Owner;
    vm::com::ComPtr<IProgress> Progress;
    vm::com::ComPtr<IBitmapHandleCallback> Receiver;
};

// Results as Graphono_CreateSpectogram (graphono.h). The audio library must
// have been bound (TAudioInstance) by the caller.
int32_t CreateSpectogram(const TSpectogramSettings& settings, const std::u16string& sourceFileName,
                         const std::u16string& outputFileName,
                         const TSpectogramClient& client = {});

// Results as Graphono_CreateSpectogramHandle. With Async the worker keeps
// its own copy of the settings and of `client`, belongs to the library
// (Workers()), and reports and delivers on its own thread.
int32_t CreateSpectogramHandle(const TSpectogramSettings& settings,
                               const std::u16string& sourceFileName, uint64_t& bitmapHandle,
                               const TSpectogramClient& client = {});

}  // namespace graphono
