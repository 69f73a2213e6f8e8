// The spectrogram requests over a settings value: their checks in the order
// the result codes are given, the drawing (DrawSpectogram), and the picture
// written as PNG or handed out as a bitmap handle, on the calling thread or
// on a worker of the library. The exports call these with the settings a
// request block gives; the spectrogram object calls them with its own.
#pragma once

#include <cstdint>
#include <string>

#include "graphono.h"
#include "graphono/properties/spectogram_settings.h"

namespace graphono {

// The settings a new spectrogram object has once a request block was applied
// through its setters: an AALevel of 0 or less is refused by its setter and
// keeps 1; MarginPlusOne 0 keeps the border of 5 pixels. The file export
// reads Quantize, the handle export Async and AsyncCallback.
TSpectogramSettings SettingsOf(const TSpectogramRequest& request, bool handleExport);

// Results as Graphono_CreateSpectogram (graphono.h). The audio library must
// have been bound (TAudioInstance) by the caller.
int32_t CreateSpectogram(const TSpectogramSettings& settings, const std::u16string& sourceFileName,
                         const std::u16string& outputFileName);

// Results as Graphono_CreateSpectogramHandle. With Async the worker keeps
// its own copy of the settings and belongs to the library (Workers()).
int32_t CreateSpectogramHandle(const TSpectogramSettings& settings,
                               const std::u16string& sourceFileName, uint64_t& bitmapHandle);

}  // namespace graphono
