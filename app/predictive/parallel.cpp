/*
 * Hands out indices from one shared counter to the calling thread and its helpers, so a thread
 * with quick tasks simply takes more of them.
 */
#include "app/predictive/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "vorimend/processors.h"

namespace vm::predictive {

void ParallelFor(size_t count, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failing;
    const auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(failing);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    // The caller works too: 8 processors and 3 tasks start two helpers, and a count of 0 starts
    // none.
    const size_t threads = std::min<size_t>(vm::ProcessorCount(), count);
    {
        // Leaving this scope joins the helpers, so failure is read below without the lock.
        std::vector<std::jthread> helpers;
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
        worker();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vm::predictive
