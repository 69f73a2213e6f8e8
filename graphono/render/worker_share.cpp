/*
 * Cuts a range of frames and a picture's columns into consecutive runs, one per worker. A plan
 * first settles its frame count, then makes the full split, so workers given the same source
 * length compute matching shares independently.
 */
#include "graphono/render/worker_share.h"

#include <algorithm>

#include "vorimend/numeric.h"
#include "vorimend/processors.h"

namespace graphono {

int WorkerThreadCount(uint32_t threadCount) {
    const unsigned processors = vm::ProcessorCount();
    return static_cast<int>(threadCount != 0 && threadCount <= processors ? threadCount
                                                                          : processors);
}

std::vector<TWorkerShare> ShareWork(int64_t startSample, int64_t samples, int32_t columns,
                                    int workers) {
    const int64_t perWorker = vm::Div<int64_t>(samples, workers);
    const float c = static_cast<float>(columns) / static_cast<float>(workers);
    // Widened before multiplying, so the quotient's float rounding is the only one.
    auto edge = [c](int k) { return vm::Trunc(static_cast<double>(c) * k); };
    std::vector<TWorkerShare> shares(static_cast<std::size_t>(workers));
    int32_t column = 0;
    for (int k = 0; k < workers; ++k) {
        TWorkerShare& share = shares[static_cast<std::size_t>(k)];
        share.StartSample = startSample + k * perWorker;
        share.Samples = perWorker;
        share.ColumnStart = column;
        // With fewer columns than workers some get none: 2 among 4 (c = 0.5) give 0, 1, 0 and 1.
        const int64_t wanted = k == 0 ? columns / workers : edge(k + 1) - edge(k);
        // Never past the picture, whatever the float's rounding made of it.
        share.Columns = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, columns - column));
        column += share.Columns;
    }
    return shares;
}

int64_t TSharePlan::Range(int64_t sourceFrames) const {
    // A start past the end gives 0 frames; a positive Samples is not checked against the source's
    // length.
    return Samples > 0 ? Samples : std::max<int64_t>(sourceFrames - StartSample, 0);
}

std::vector<TWorkerShare> TSharePlan::Shares(int64_t sourceFrames) const {
    return ShareWork(StartSample, Range(sourceFrames), Columns, Workers);
}

TWorkerShare TSharePlan::ShareOf(int worker, int64_t sourceFrames) const {
    // Builds the whole split because ColumnStart depends on the shares before it; `worker` must be
    // in 0 .. Workers - 1.
    return Shares(sourceFrames)[static_cast<std::size_t>(worker)];
}

}  // namespace graphono
