// Writing pictures as PNG files through the image library, which is loaded at
// run time: a machine without it still renders pictures as handles, and only
// file output reports it missing.
#pragma once

#include <string>

#include "platform/draw/bitmap32.h"
#include "platform/files/file_error.h"

namespace graphono {

class ImageLibrary {
  public:
    // Loads the library by its file name and resolves the entry points that
    // writing needs; when any is missing the library is unloaded again.
    explicit ImageLibrary(const char* fileName);
    ~ImageLibrary();
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;

    bool Loaded() const;

    // Writes `picture` to `path` as a PNG: 32 bits per pixel with alpha, or,
    // with `quantize`, reduced to 24 bits and then to an 8-bit palette. The
    // picture replaces the file only once it is complete and on the disk, so
    // a failed save leaves an existing file as it was; only a regular file
    // is replaced. False when the library is not loaded or the picture could
    // not be written (TakeSaveFailure says why).
    bool SavePng(const vm::draw::Bitmap32& picture, const std::string& path, bool quantize) const;

  private:
    struct Entries;
    void* module_ = nullptr;
    Entries* entries_ = nullptr;
};

// Why the last SavePng on the calling thread could not write its file (no
// failure after a success, or when the picture itself could not be made);
// cleared by taking it.
vm::files::FileError TakeSaveFailure();

// The instance loaded with this library ("libfreeimage.so.3").
const ImageLibrary& TheImageLibrary();

}  // namespace graphono
