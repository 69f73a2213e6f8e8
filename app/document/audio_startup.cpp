#include "app/document/audio_startup.h"

#include <algorithm>
#include <filesystem>

#include "vorimend_audio.h"

namespace vm {

namespace fs = std::filesystem;

std::vector<std::string> DecoderModules(const std::string& folder) {
    std::vector<std::string> modules;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(DecoderModulePrefix) && name.ends_with(DecoderModuleSuffix) &&
            it->is_regular_file(error))
            modules.push_back(name);
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

void StartAudio() {
    // Only the modules that are there are tried: a fixed list of names would
    // fail name by name at every start. A bare name is looked for in the
    // program's own folder by the audio library, never the working directory.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        for (const std::string& module : DecoderModules(program.parent_path().string()))
            BASS_PluginLoad(module.c_str(), BASS_UNICODE);
    BASS_Init(0, 44100, 0, nullptr, nullptr);
}

}  // namespace vm
