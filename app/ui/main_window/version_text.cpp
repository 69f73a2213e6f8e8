#include "app/ui/main_window/version_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vm::ui {

namespace {

// A version is a few dot-separated numbers; anything longer is not ours.
constexpr size_t kLongestValue = 64;

}  // namespace

std::string GetFileVersionText(const std::string& executablePath) {
    std::ifstream file(executablePath, std::ios::binary);
    if (!file) return UnknownVersionText;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    // Built here from its two halves, so this code holds no copy of the key
    // that the search could find instead of the record.
    std::string key = VersionRecordSection;
    key += VersionRecordKey;
    key += '\0';
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    if (at == bytes.end()) return UnknownVersionText;
    const auto valueStart = at + std::ptrdiff_t(key.size());
    const auto valueEnd = std::find(valueStart, bytes.end(), '\0');
    if (valueEnd == bytes.end() || valueEnd == valueStart ||
        size_t(valueEnd - valueStart) > kLongestValue)
        return UnknownVersionText;
    return std::string(valueStart, valueEnd);
}

std::string ExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace vm::ui
