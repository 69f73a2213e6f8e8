/*
 * Passes each indexed access to a channel's detections through one bounds check, so a bad index
 * throws before the vector is touched.
 */
#include "app/document/sample_points.h"

#include <stdexcept>
#include <string>

namespace vm {

size_t TSamplePointsList::Checked(int32_t index) const {
    // With three items, 0 to 2 pass while -1 and 3 throw; an empty list refuses every index.
    if (index < 0 || index >= Count())
        throw std::out_of_range("detection index " + std::to_string(index) +
                                " out of range (count " + std::to_string(Count()) + ")");
    return static_cast<size_t>(index);
}

const TSamplePoints& TSamplePointsList::Get(int32_t index) const {
    return FItems[Checked(index)];
}

void TSamplePointsList::Put(int32_t index, const TSamplePoints& item) {
    FItems[Checked(index)] = item;
}

void TSamplePointsList::Delete(int32_t index) {
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Checked(index)));
}

}  // namespace vm
