// Shared by the test decoder module and the tests that use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmtest {

constexpr const char* kTestDecoderModule = "libvm_test_decoder.so";
constexpr size_t kTestDecoderHeaderSize = 32;
constexpr uint64_t kUnknownFrames = ~uint64_t(0);

// The sample the test decoder delivers at a frame and channel.
inline float TestDecoderSample(uint64_t frame, uint32_t channel) {
    return float((frame * (channel + 1)) % 997) / 997.0f - 0.5f;
}

// A test decoder file that states `stated` frames and delivers `delivered`.
inline std::vector<uint8_t> TestDecoderFile(uint32_t rate, uint32_t channels, uint64_t stated,
                                            uint64_t delivered) {
    std::vector<uint8_t> b{'V', 'M', 'T', 'E', 'S', 'T', 'P', 'L'};
    auto put = [&b](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    put(rate, 4);
    put(channels, 4);
    put(stated, 8);
    put(delivered, 8);
    return b;
}

}  // namespace vmtest
