#include "app/document/audio_startup.h"

#include "vorimend_audio.h"

namespace vm {

namespace {

constexpr const char* DecoderModules[] = {
    "bass_aac.dll", "basscd.dll",   "bass_ac3.dll", "bass_adx.dll", "bass_aix.dll", "bassape.dll",
    "bass_mpc.dll", "bass_ofr.dll", "bass_spx.dll", "bass_tta.dll", "bassalac.dll", "bassdsd.dll",
    "bassflac.dll", "bassmidi.dll", "bassopus.dll", "Basswma.dll",  "basswv.dll",   "basswebm.dll",
};

}  // namespace

void StartAudio() {
    for (const char* module : DecoderModules) BASS_PluginLoad(module, BASS_UNICODE);
    BASS_Init(0, 44100, 0, nullptr, nullptr);
}

}  // namespace vm
