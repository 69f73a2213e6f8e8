// How the worker modes share a picture out: each worker takes a run of the
// range's samples and a run of the picture's columns, both in order.
#pragma once

#include <cstdint>
#include <vector>

namespace graphono {

struct TWorkerShare {
    int64_t StartSample = 0;
    int64_t Samples = 0;
    int32_t ColumnStart = 0;
    int32_t Columns = 0;
};

// The workers a request starts: `threadCount` when it is nonzero and no more
// than the processors, otherwise one per processor.
int WorkerThreadCount(uint32_t threadCount);

// Shares `samples` frames from `startSample` and `columns` columns among
// `workers`. Each worker gets `samples` div `workers` frames, following the
// previous worker's; the remainder is left out. Worker 0 gets `columns` div
// `workers` columns, worker k the difference of Trunc(c x (k + 1)) and
// Trunc(c x k), with c = columns / workers as a 32-bit float and the
// products taken exactly; each worker's columns follow the previous
// worker's, and none reaches past the picture. Float rounding can thus
// leave the last column to no worker: 10 columns among 3 workers are 3, 3
// and 3.
std::vector<TWorkerShare> ShareWork(int64_t startSample, int64_t samples, int32_t columns,
                                    int workers);

}  // namespace graphono
