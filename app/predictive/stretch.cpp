/*
 * Sorts by start, then sweeps once, so each stretch needs comparing only with the last one kept.
 */
#include "app/predictive/stretch.h"

#include <algorithm>

namespace vm::predictive {

std::vector<Stretch> Joined(std::vector<Stretch> stretches) {
    std::sort(stretches.begin(), stretches.end(),
              [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    std::vector<Stretch> joined;
    for (const Stretch& s : stretches) {
        if (!joined.empty() && s.start <= joined.back().end) {
            Stretch& last = joined.back();
            // The later stretch may end first: 0 to 10 followed by 2 to 5 must stay 0 to 10.
            last.end = std::max(last.end, s.end);
            if (s.kind == StretchKind::Clip) last.kind = StretchKind::Clip;
        } else {
            joined.push_back(s);
        }
    }
    return joined;
}

}  // namespace vm::predictive
