// Runs independent tasks on all of the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace vm::predictive {

// Calls task(0) .. task(count - 1), several at a time, and returns when all
// are done; the first exception a task throws is thrown again here, after
// the others finished.
void ParallelFor(size_t count, const std::function<void(size_t)>& task);

}  // namespace vm::predictive
