// One picture column as the column workers compute it, for the renderer that
// draws it afterwards.
#pragma once

#include <vector>

namespace graphono {

struct TSampleColumn {
    float MaxValue = 0.0f;
    float MinValue = 0.0f;
};

// One entry per work-picture column. A renderer shares it with its workers,
// which write disjoint runs of it; it is read once all of them have ended.
using TSampleColumns = std::vector<TSampleColumn>;

}  // namespace graphono
