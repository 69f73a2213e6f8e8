#include "vorimend/processors.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

// A thread confined to one processor, as `taskset -c N` starts a program,
// counts one, whatever the machine has; freed again, it counts them all.
TEST(ProcessorCount, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int before = CPU_COUNT(&allowed);
    EXPECT_EQ(vm::ProcessorCount(), static_cast<unsigned>(before));

    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned confined = vm::ProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(confined, 1u);
    EXPECT_EQ(vm::ProcessorCount(), static_cast<unsigned>(before));
}

}  // namespace
