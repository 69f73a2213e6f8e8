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
// than the processors the process may run on, otherwise one per processor.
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

// A request's range and columns shared among its workers, for workers that
// learn the source's length themselves: each opens its own decoder at once,
// instead of waiting for the source to be measured first.
struct TSharePlan {
    int64_t StartSample = 0;
    // 0 or less: from StartSample to the source's end.
    int64_t Samples = 0;
    int32_t Columns = 0;
    int Workers = 1;

    // The frames shared: Samples, or the source's from StartSample on (the
    // whole source's length would send the last workers past its end when
    // the range starts later).
    int64_t Range(int64_t sourceFrames) const;
    // What ShareWork gives worker `worker` of the range.
    TWorkerShare ShareOf(int worker, int64_t sourceFrames) const;
    // Every worker's share; only their columns when the range is not known
    // yet (sourceFrames 0 and Samples 0 or less).
    std::vector<TWorkerShare> Shares(int64_t sourceFrames = 0) const;
};

}  // namespace graphono
