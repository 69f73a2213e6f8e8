// A channel of the document holding given samples, laid out as the loader
// lays it out: a 44-byte header, then exactly the samples, so that a read past
// the last sample leaves the block (and the sanitizer build reports it).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "app/document/vorimend_stream.h"

namespace vm {

// Readable records in test failure messages.
inline void PrintTo(const TSamplePoints& p, std::ostream* out) {
    *out << "{" << p.PositionStart << ", " << p.PositionStartValue << ", " << p.PositionEnd << ", "
         << p.PositionEndValue << "}";
}

}  // namespace vm

namespace vmtest {

inline std::unique_ptr<vm::TVorimendStream> Channel(const std::vector<float>& samples) {
    auto stream = std::make_unique<vm::TVorimendStream>();
    const size_t bytes = samples.size() * sizeof(float);
    stream->MemoryStream->SetSize(44 + bytes);
    std::memset(stream->MemoryStream->Memory(), 0, 44);
    if (bytes) std::memcpy(stream->MemoryStream->Memory() + 44, samples.data(), bytes);
    stream->SampleData = reinterpret_cast<float*>(stream->MemoryStream->Memory() + 44);
    stream->SampleDataSize = static_cast<int64_t>(bytes);
    stream->ChannelsTotal = 1;
    return stream;
}

inline std::vector<vm::TSamplePoints> Records(const vm::TSamplePointsList& list) {
    std::vector<vm::TSamplePoints> records;
    for (int32_t i = 0; i < list.Count(); ++i) records.push_back(list.Get(i));
    return records;
}

}  // namespace vmtest
