// How many processors this process may run on: the ones its affinity mask
// allows, as `nproc` counts them. A program started under `taskset`, or in a
// container given a few of the machine's processors, is then not handed one
// worker for every processor of the machine, which would share its few
// processors among them and make the work slower than one worker would.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vm {

inline unsigned ProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // Masks wider than cpu_set_t (over 1024 processors) end here.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vm
