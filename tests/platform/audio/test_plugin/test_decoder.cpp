// A decoder module for tests of module loading and of readers that must
// cope with a decoder whose stated length is wrong. Its files are 32 bytes:
//   "VMTESTPL", rate (u32 LE), channels (u32 LE),
//   stated frames (u64 LE, all bits set = unknown), delivered frames (u64 LE)
// and the samples are computed, so a tiny file can stand for hours of audio.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "test_decoder.h"
#include "vorimend_audio.h"

namespace {

struct State {
    uint32_t channels;
    uint64_t delivered;
    uint64_t position = 0;
};

uint64_t Le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void* Open(const char* path, const void* data, QWORD size, VmAudioPluginInfo* info) {
    unsigned char head[vmtest::kTestDecoderHeaderSize];
    if (path) {
        FILE* f = std::fopen(path, "rb");
        if (!f) return nullptr;
        size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        if (got != sizeof head) return nullptr;
    } else {
        if (size < sizeof head) return nullptr;
        std::memcpy(head, data, sizeof head);
    }
    if (std::memcmp(head, "VMTESTPL", 8) != 0) return nullptr;
    info->freq = uint32_t(Le(head + 8, 4));
    info->chans = uint32_t(Le(head + 12, 4));
    info->frames = Le(head + 16, 8);
    if (info->chans == 0) return nullptr;
    return new (std::nothrow) State{info->chans, Le(head + 24, 8)};
}

DWORD Read(void* state, float* out, DWORD frames) {
    auto* s = static_cast<State*>(state);
    uint64_t n = s->delivered - s->position;
    if (n > frames) n = frames;
    for (uint64_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < s->channels; ++c)
            *out++ = vmtest::TestDecoderSample(s->position + i, c);
    s->position += n;
    return DWORD(n);
}

BOOL Seek(void* state, QWORD frame) {
    auto* s = static_cast<State*>(state);
    if (frame > s->delivered) return FALSE;
    s->position = frame;
    return TRUE;
}

void Close(void* state) { delete static_cast<State*>(state); }

const VmAudioDecoderPlugin kDecoder{VM_AUDIO_PLUGIN_ABI, "vmtest", Open, Read, Seek, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VmAudioDecoderPlugin*
VmAudio_DecoderPlugin() {
    return &kDecoder;
}
