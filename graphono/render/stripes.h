// Work on one picture shared among threads in stripes: runs of rows or of
// columns that no two threads write both. The worker modes finish their
// picture this way; a stripe's pixels come out as one thread would make
// them, so the picture does not depend on how many stripes there are.
#pragma once

#include <functional>

namespace graphono {

// What a thread does with each run it takes: the items first .. end - 1.
using TStripeWork = std::function<void(int first, int end)>;

// Splits 0 .. total - 1 into runs of near-equal length, in order, a few for
// each of `threads` threads: the calling one and threads - 1 others. Each
// thread takes the next run nobody has taken until none is left, so one that
// falls behind (on a processor that something else is slowing down) takes
// fewer and the others more. `newWork` is called once on each thread that
// takes a run, and what it returns is called for that thread's runs, in
// increasing order. Returns when every run taken has ended; then throws the
// first failure in run order (no run is taken after a failure). Fewer than
// two threads, or a single item, run on the calling thread alone.
void RunInStripes(int threads, int total, const std::function<TStripeWork()>& newWork);

// The same for work that keeps nothing from one run to the next.
void RunInStripes(int threads, int total, const TStripeWork& work);

}  // namespace graphono
