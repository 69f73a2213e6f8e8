// One detection on a channel (a distortion or a skip; the record does not say
// which) and the list of them that each channel keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vm {

struct TSamplePoints {
    int64_t PositionStart = 0;        // first sample of the stretch
    float PositionStartValue = 0.0f;  // a sample value at the start boundary
    int64_t PositionEnd = 0;          // sample that ends the stretch
    float PositionEndValue = 0.0f;    // a sample value at the end boundary

    bool operator==(const TSamplePoints&) const = default;
};

// Detections in the order they were found. Reading, replacing or deleting at
// an index outside 0 .. Count() - 1 is a programming error and throws
// std::out_of_range.
class TSamplePointsList {
  public:
    void Clear() { FItems.clear(); }
    void SetCapacity(size_t capacity) { FItems.reserve(capacity); }
    void Add(const TSamplePoints& item) { FItems.push_back(item); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

    const TSamplePoints& Get(int32_t index) const;
    void Put(int32_t index, const TSamplePoints& item);
    void Delete(int32_t index);

  private:
    size_t Checked(int32_t index) const;

    std::vector<TSamplePoints> FItems;
};

}  // namespace vm
