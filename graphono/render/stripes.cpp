#include "graphono/render/stripes.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "graphono/render/worker_thread.h"

namespace graphono {

namespace {

// Runs for each thread: enough that a thread running at two thirds of the
// others' speed is not left with a long run at the end, few enough that
// what each run costs to start (gradients moved on to its first row, the
// rows a reduction needs above and below it) stays small.
constexpr int kRunsPerThread = 4;

}  // namespace

void RunInStripes(int threads, int total, const std::function<TStripeWork()>& newWork) {
    const int count = std::clamp(threads, 1, std::max(total, 1));
    if (count == 1) {
        newWork()(0, total);
        return;
    }
    const int runs = std::min(total, count * kRunsPerThread);
    auto edge = [&](int k) { return static_cast<int>(static_cast<int64_t>(total) * k / runs); };
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    int firstFailed = runs;
    std::exception_ptr failure;
    auto share = [&] {
        TStripeWork work;
        for (int k = next++; k < runs && !failed.load(); k = next++) {
            try {
                if (!work) work = newWork();
                work(edge(k), edge(k + 1));
            } catch (...) {
                std::lock_guard lock(mutex);
                if (k < firstFailed) {
                    firstFailed = k;
                    failure = std::current_exception();
                }
                failed = true;
                return;
            }
        }
    };
    {
        std::vector<std::unique_ptr<TWorkerThread>> others;
        for (int t = 1; t < count; ++t) others.push_back(std::make_unique<TWorkerThread>(share));
        share();
        for (const auto& thread : others) thread->WaitFor();
    }
    if (failure) std::rethrow_exception(failure);
}

void RunInStripes(int threads, int total, const TStripeWork& work) {
    RunInStripes(threads, total, [&] { return work; });
}

}  // namespace graphono
