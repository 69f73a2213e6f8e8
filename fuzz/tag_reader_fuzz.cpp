// Random bytes as a tagged audio file: read every tag format from it, then
// write the merged tags into a copy of the same bytes. Any crash, leak, hang
// or sanitizer report is a bug.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/export/tags.h"

namespace {

std::string TempPath(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("vm-tag-fuzz-" + std::to_string(getpid()) + extension))
        .string();
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the extension, which steers the writer when the
    // content is not recognised.
    static const char* const kExtensions[] = {".mp3", ".flac", ".ogg", ".opus", ".wav",
                                              ".m4a", ".wma",  ".ape", ".bin"};
    if (size == 0) return 0;
    const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    const std::string source = TempPath(extension);
    const std::string target = TempPath((std::string(".out") + extension).c_str());
    if (WriteAll(source, data + 1, size - 1) && WriteAll(target, data + 1, size - 1)) {
        vm::TTags tags = vm::TTags::Create();
        tags.LoadFromFile(source);
        tags.SaveToFile(target, vm::ttAutomatic);
    }
    std::remove(source.c_str());
    std::remove(target.c_str());
    return 0;
}
