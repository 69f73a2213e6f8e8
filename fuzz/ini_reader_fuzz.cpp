// Random bytes as a profile file: read keys of every kind, write one, and
// read the written file back. Besides crashes and sanitizer reports, a
// written key that does not read back, or a write that disturbs another
// key, is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vm::ini::TIniFile file = vm::ini::TIniFile::FromBytes(bytes);
    const std::string other = file.ReadString("Distortions", "CHECK_SAMPLE_DIFFERENCE", "none");
    file.ReadInteger("Repair", "FFT modulation", 80);
    file.ReadBool("Hints", "Startup", true);

    if (!file.IsText()) {
        // What holds no text reads as empty and is never written over.
        if (other != "none" || file.WriteString("Skips", "Cut out skips", "1")) std::abort();
        return 0;
    }
    if (!file.WriteString("Skips", "Cut out skips", "1")) std::abort();
    const vm::ini::TIniFile reread = vm::ini::TIniFile::FromBytes(file.Bytes());
    if (reread.ReadInteger("skips", "CUT OUT SKIPS", 0) != 1) std::abort();
    if (reread.ReadString("Distortions", "CHECK_SAMPLE_DIFFERENCE", "none") != other) std::abort();
    return 0;
}
