// The owner of the asynchronous workers: it stops and waits for every worker
// it started, also when a worker starts another or ends the registry itself.
#include "graphono/automation/worker_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using graphono::WorkerRegistry;

// Work that runs until the registry tells it to stop.
void UntilStopped(const std::stop_token& stop) {
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock<std::mutex> held(lock);
    never.wait(held, stop, [] { return false; });
}

TEST(WorkerRegistry, StopsAndWaitsForEveryWorker) {
    struct Case {
        const char* name;
        bool byDestructor;
    };
    for (const Case c : {Case{"StopAll", false}, Case{"destructor", true}}) {
        SCOPED_TRACE(c.name);
        constexpr int Workers = 8;
        std::atomic<int> ended{0};
        std::optional<WorkerRegistry> registry(std::in_place);
        for (int i = 0; i < Workers; ++i)
            registry->Start([&ended](std::stop_token stop) {
                UntilStopped(stop);
                ++ended;
            });
        EXPECT_EQ(registry->ActiveWorkerCount(), std::size_t{Workers});
        if (c.byDestructor) {
            registry.reset();
        } else {
            registry->StopAll();
            EXPECT_EQ(registry->ActiveWorkerCount(), 0u);
        }
        EXPECT_EQ(ended.load(), Workers);
    }
}

TEST(WorkerRegistry, WhatAWorkerHoldsIsReleasedOnItsThread) {
    std::thread::id releasedOn;
    std::thread::id ranOn;
    {
        WorkerRegistry registry;
        auto held = std::shared_ptr<int>(new int(7), [&releasedOn](int* value) {
            releasedOn = std::this_thread::get_id();
            delete value;
        });
        registry.Start([held, &ranOn](std::stop_token stop) {
            ranOn = std::this_thread::get_id();
            UntilStopped(stop);
        });
        held.reset();  // the starter lets go; the worker's copy is the last
    }
    EXPECT_NE(releasedOn, std::thread::id());
    EXPECT_EQ(releasedOn, ranOn);
    EXPECT_NE(releasedOn, std::this_thread::get_id());
}

TEST(WorkerRegistry, AWorkerMayStartAnother) {
    WorkerRegistry registry;
    std::promise<void> started;
    std::atomic<int> ended{0};
    registry.Start([&](std::stop_token stop) {
        registry.Start([&ended](std::stop_token inner) {
            UntilStopped(inner);
            ++ended;
        });
        started.set_value();
        UntilStopped(stop);
        ++ended;
    });
    started.get_future().wait();
    EXPECT_EQ(registry.ActiveWorkerCount(), 2u);
    registry.StopAll();
    EXPECT_EQ(ended.load(), 2);
}

TEST(WorkerRegistry, AWorkerEndingTheRegistryIsNotWaitedForByItself) {
    // As when a host exits from inside its callback: the other workers are
    // stopped and joined, the calling one goes on and is joined later.
    WorkerRegistry registry;
    std::atomic<bool> otherEnded{false};
    std::promise<bool> sawOtherEnded;
    registry.Start([&otherEnded](std::stop_token stop) {
        UntilStopped(stop);
        otherEnded = true;
    });
    registry.Start([&](std::stop_token) {
        registry.StopAll();
        sawOtherEnded.set_value(otherEnded.load());
    });
    EXPECT_TRUE(sawOtherEnded.get_future().get());
    registry.StopAll();
    EXPECT_EQ(registry.ActiveWorkerCount(), 0u);
}

}  // namespace
