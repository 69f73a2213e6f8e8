// How the multi-threaded renderers share a picture among their workers:
// how many run, and which samples and columns each one takes.
#pragma once

#include <cstdint>
#include <vector>

namespace graphono {

// Workers of a request: `threadCount` when it is nonzero and no more than
// the processors, else one per processor.
int ThreadsFor(uint32_t threadCount);

// One worker's part of the work.
struct TWorkerShare {
    int64_t StartSample;
    int64_t Samples;
    int32_t ColumnStart;
    int32_t Columns;
};

// Splits `samples` frames from `startSample` and `columns` columns among
// `workers` workers. Each worker takes samples div workers frames, so the
// remainder is not drawn. Worker 0 takes columns div workers columns, worker
// k the difference of Trunc(c x (k + 1)) and Trunc(c x k), c being columns /
// workers as a 32-bit float (the products taken in double); each starts where
// the previous one ended. The float's rounding can leave the last column to
// no worker: 10 columns among 3 give 3, 3 and 3.
std::vector<TWorkerShare> PartitionWork(int32_t columns, int workers, int64_t startSample,
                                        int64_t samples);

}  // namespace graphono
