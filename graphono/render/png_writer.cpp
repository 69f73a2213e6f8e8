#include "graphono/render/png_writer.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/files/file_replacement.h"

namespace graphono {
namespace {

// The image library's own declarations, reduced to what writing calls. Its
// bitmaps and memory streams are opaque; pixel rows are reached through
// their scanlines.
struct FIBITMAP;
struct FIMEMORY;
using FreeImage_Initialise_t = void (*)(int loadLocalPluginsOnly);
using FreeImage_DeInitialise_t = void (*)();
using FreeImage_Allocate_t = FIBITMAP* (*)(int width, int height, int bpp, unsigned redMask,
                                           unsigned greenMask, unsigned blueMask);
using FreeImage_Unload_t = void (*)(FIBITMAP*);
using FreeImage_GetScanLine_t = std::uint8_t* (*)(FIBITMAP*, int scanline);
using FreeImage_ConvertTo24Bits_t = FIBITMAP* (*)(FIBITMAP*);
using FreeImage_ColorQuantize_t = FIBITMAP* (*)(FIBITMAP*, int quantize);
using FreeImage_OpenMemory_t = FIMEMORY* (*)(std::uint8_t* data, std::uint32_t size);
using FreeImage_CloseMemory_t = void (*)(FIMEMORY*);
using FreeImage_SaveToMemory_t = int (*)(int format, FIBITMAP*, FIMEMORY*, int flags);
using FreeImage_AcquireMemory_t = int (*)(FIMEMORY*, std::uint8_t** data, std::uint32_t* size);
using FreeImage_ConvertFromRawBitsEx_t = FIBITMAP* (*)(int copySource, std::uint8_t* bits,
                                                       int type, int width, int height, int pitch,
                                                       unsigned bpp, unsigned redMask,
                                                       unsigned greenMask, unsigned blueMask,
                                                       int topDown);

constexpr int FormatPng = 13;
constexpr int TypeBitmap = 1;
constexpr int QuantizerNeuQuant = 1;
constexpr unsigned RedMask = 0x00FF0000;
constexpr unsigned GreenMask = 0x0000FF00;
constexpr unsigned BlueMask = 0x000000FF;

template <typename T>
bool Resolve(void* module, const char* name, T& entry) {
    entry = reinterpret_cast<T>(dlsym(module, name));
    return entry != nullptr;
}

thread_local vm::files::FileError lastSaveFailure;

}  // namespace

struct ImageLibrary::Entries {
    FreeImage_Initialise_t Initialise = nullptr;
    FreeImage_DeInitialise_t DeInitialise = nullptr;
    FreeImage_Allocate_t Allocate = nullptr;
    FreeImage_Unload_t Unload = nullptr;
    FreeImage_GetScanLine_t GetScanLine = nullptr;
    FreeImage_ConvertTo24Bits_t ConvertTo24Bits = nullptr;
    FreeImage_ColorQuantize_t ColorQuantize = nullptr;
    FreeImage_OpenMemory_t OpenMemory = nullptr;
    FreeImage_CloseMemory_t CloseMemory = nullptr;
    FreeImage_SaveToMemory_t SaveToMemory = nullptr;
    FreeImage_AcquireMemory_t AcquireMemory = nullptr;
    // Not needed: pictures are copied into a bitmap of the library's own
    // where it lacks this.
    FreeImage_ConvertFromRawBitsEx_t WrapBits = nullptr;

    bool ResolveAll(void* module) {
        return Resolve(module, "FreeImage_Initialise", Initialise) &&
               Resolve(module, "FreeImage_DeInitialise", DeInitialise) &&
               Resolve(module, "FreeImage_Allocate", Allocate) &&
               Resolve(module, "FreeImage_Unload", Unload) &&
               Resolve(module, "FreeImage_GetScanLine", GetScanLine) &&
               Resolve(module, "FreeImage_ConvertTo24Bits", ConvertTo24Bits) &&
               Resolve(module, "FreeImage_ColorQuantize", ColorQuantize) &&
               Resolve(module, "FreeImage_OpenMemory", OpenMemory) &&
               Resolve(module, "FreeImage_CloseMemory", CloseMemory) &&
               Resolve(module, "FreeImage_SaveToMemory", SaveToMemory) &&
               Resolve(module, "FreeImage_AcquireMemory", AcquireMemory);
    }
};

ImageLibrary::ImageLibrary(const char* fileName) {
    void* module = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return;
    auto entries = std::make_unique<Entries>();
    if (!entries->ResolveAll(module)) {
        dlclose(module);
        return;
    }
    Resolve(module, "FreeImage_ConvertFromRawBitsEx", entries->WrapBits);
    entries->Initialise(0);
    module_ = module;
    entries_ = entries.release();
}

ImageLibrary::~ImageLibrary() {
    if (module_ == nullptr) return;
    entries_->DeInitialise();
    delete entries_;
    dlclose(module_);
}

bool ImageLibrary::Loaded() const {
    return module_ != nullptr;
}

bool ImageLibrary::SavePng(const vm::draw::Bitmap32& picture, const std::string& path,
                           bool quantize) const {
    lastSaveFailure = {};
    if (!Loaded() || picture.Empty()) return false;
    const Entries& fi = *entries_;
    using Image = std::unique_ptr<FIBITMAP, FreeImage_Unload_t>;
    // Our rows run top-down, the image library's bottom-up; a pixel's bytes
    // (blue, green, red, alpha in memory) are the same in both. The rows are
    // turned over into pixel memory of ours, which the library then uses
    // as it stands: a bitmap of its own comes from the heap, and the first
    // touch of each of its 4 KiB pages cost more than the copying itself
    // (some 60 ms for a 4000 x 1000 picture on a virtual machine).
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 4;
    vm::draw::Bitmap32 upsideDown;
    Image full(nullptr, fi.Unload);
    if (fi.WrapBits != nullptr) {
        upsideDown.SetSizeUnfilled(picture.Width(), picture.Height());
        full.reset(fi.WrapBits(false, reinterpret_cast<std::uint8_t*>(upsideDown.Row(0)),
                               TypeBitmap, picture.Width(), picture.Height(),
                               static_cast<int>(rowBytes), 32, RedMask, GreenMask, BlueMask,
                               false));
    } else {
        full.reset(
            fi.Allocate(picture.Width(), picture.Height(), 32, RedMask, GreenMask, BlueMask));
    }
    if (!full) return false;
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(fi.GetScanLine(full.get(), picture.Height() - 1 - y), picture.Row(y), rowBytes);

    Image reduced(nullptr, fi.Unload);
    if (quantize) {
        // The palette quantizer takes 24-bit pictures only; alpha goes here.
        Image rgb(fi.ConvertTo24Bits(full.get()), fi.Unload);
        if (!rgb) return false;
        reduced.reset(fi.ColorQuantize(rgb.get(), QuantizerNeuQuant));
        if (!reduced) return false;
    }

    // The image library's own file writing reports no write errors: a full
    // disk left an empty or truncated file that counted as saved. It encodes
    // into memory here, and the bytes are written and checked by us.
    vm::files::FileReplacement file(path);
    if (file.Failed()) {
        lastSaveFailure = file.Error();
        return false;
    }
    using Memory = std::unique_ptr<FIMEMORY, FreeImage_CloseMemory_t>;
    Memory encoded(fi.OpenMemory(nullptr, 0), fi.CloseMemory);
    std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    if (!encoded ||
        !fi.SaveToMemory(FormatPng, quantize ? reduced.get() : full.get(), encoded.get(), 0) ||
        !fi.AcquireMemory(encoded.get(), &bytes, &size) || size == 0)
        return false;
    if (file.Write(bytes, size) && file.Commit()) return true;
    lastSaveFailure = file.Error();
    return false;
}

vm::files::FileError TakeSaveFailure() {
    return std::exchange(lastSaveFailure, {});
}

namespace {
// Loaded with this library, so that a missing image library is known before
// the first request and never loaded halfway by two requests at once.
const ImageLibrary Library("libfreeimage.so.3");
}  // namespace

const ImageLibrary& TheImageLibrary() {
    return Library;
}

}  // namespace graphono
