// Random bytes as an in-memory audio file image: open, read everything, seek
// to the middle, read again, free. Any crash, leak, hang or sanitizer report
// is a bug.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorimend_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // A private copy, so that reading past the end is caught.
    std::vector<uint8_t> image(data, data + size);
    HSTREAM h = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(),
                                      BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_PRESCAN);
    if (!h) return 0;
    std::vector<float> buffer(4096);
    auto readAll = [&] {
        while (BASS_ChannelGetData(h, buffer.data(), DWORD(buffer.size() * sizeof(float))) !=
               DWORD(-1)) {
        }
    };
    readAll();
    QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    BASS_CHANNELINFO info{};
    if (length != QWORD(-1) && BASS_ChannelGetInfo(h, &info) && info.chans > 0) {
        QWORD frameBytes = QWORD(info.chans) * sizeof(float);
        BASS_ChannelSetPosition(h, length / frameBytes / 2 * frameBytes, BASS_POS_BYTE);
        readAll();
    }
    BASS_StreamFree(h);
    return 0;
}
