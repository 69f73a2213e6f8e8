/*
 * Settles how many workers run and cuts a picture's samples and columns into one contiguous part
 * for each. Sample ranges are equal, while column counts vary so that they follow the fractional
 * width.
 */
#include "graphono/render/waveform/worker_partition.h"

#include <algorithm>
#include <thread>

#include "vorimend/numeric.h"

namespace graphono {

int ThreadsFor(uint32_t threadCount) {
    // hardware_concurrency may return 0 when the number is unknown, so at least one worker is left
    // to divide by.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(threadCount != 0 && threadCount <= processors ? threadCount
                                                                          : processors);
}

std::vector<TWorkerShare> PartitionWork(int32_t columns, int workers, int64_t startSample,
                                        int64_t samples) {
    const int64_t perWorker = vm::Div<int64_t>(samples, workers);
    const float c = static_cast<float>(columns) / static_cast<float>(workers);
    std::vector<TWorkerShare> shares;
    int32_t next = 0;
    for (int k = 0; k < workers; ++k) {
        // With 10 columns among 4 workers c is 2.5, and the counts come to 2, 3, 2 and 3.
        const int64_t wanted = k == 0 ? columns / workers
                                      : vm::Trunc(static_cast<double>(c) * (k + 1)) -
                                            vm::Trunc(static_cast<double>(c) * k);
        // Never past the picture, whatever the float's rounding made of it.
        const auto count = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, columns - next));
        shares.push_back({startSample + k * perWorker, perWorker, next, count});
        next += count;
    }
    return shares;
}

}  // namespace graphono
