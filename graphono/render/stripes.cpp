#include "graphono/render/stripes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "graphono/render/worker_thread.h"

namespace graphono {

void RunInStripes(int stripes, int total, const std::function<void(int first, int end)>& work) {
    const int count = std::clamp(stripes, 1, std::max(total, 1));
    auto edge = [&](int k) { return static_cast<int>(static_cast<int64_t>(total) * k / count); };
    if (count == 1) {
        work(0, total);
        return;
    }
    std::vector<std::unique_ptr<TWorkerThread>> others;
    for (int k = 1; k < count; ++k)
        others.push_back(std::make_unique<TWorkerThread>([&, k] { work(edge(k), edge(k + 1)); }));
    std::exception_ptr failure;
    try {
        work(0, edge(1));
    } catch (...) {
        failure = std::current_exception();
    }
    for (const auto& thread : others) {
        thread->WaitFor();
        if (!failure) failure = thread->FatalException();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace graphono
