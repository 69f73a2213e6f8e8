// Work on one picture shared among threads in stripes: runs of rows or of
// columns that no two threads write both. The worker modes finish their
// picture this way; a stripe's pixels come out as one thread would make
// them, so the picture does not depend on how many stripes there are.
#pragma once

#include <functional>

namespace graphono {

// Splits 0 .. total - 1 into `stripes` runs of near-equal length, in order,
// and calls work(first, end) for each: the first on the calling thread, the
// others on threads of their own. Returns when every run has ended; then
// throws the first failure in run order. Fewer than two stripes, or fewer
// items than stripes, run on the calling thread alone.
void RunInStripes(int stripes, int total, const std::function<void(int first, int end)>& work);

}  // namespace graphono
