#include "graphono/automation/worker_registry.h"

#include <atomic>
#include <iterator>
#include <utility>

namespace graphono {

WorkerRegistry::~WorkerRegistry() {
    StopAll();
    // Left only when a worker ends the registry itself, as a host exiting
    // from its callback does; that thread does not come back to finish.
    for (Worker& worker : workers_) worker.thread.detach();
}

template <typename Wanted>
std::list<WorkerRegistry::Worker> WorkerRegistry::TakeWorkers(Wanted wanted) {
    std::list<Worker> taken;
    for (auto it = workers_.begin(); it != workers_.end();) {
        const auto next = std::next(it);
        if (wanted(*it)) taken.splice(taken.end(), workers_, it);
        it = next;
    }
    return taken;
}

void WorkerRegistry::Start(std::function<void(std::stop_token)> work) {
    Reap();
    std::lock_guard lock(lock_);
    Worker& worker = workers_.emplace_back();
    try {
        worker.thread =
            std::jthread([this, &worker, work = std::move(work)](std::stop_token stop) mutable {
                work(std::move(stop));
                work = nullptr;
                std::lock_guard finishing(lock_);
                worker.finished = true;
            });
    } catch (...) {
        workers_.pop_back();
        throw;
    }
}

std::size_t WorkerRegistry::ActiveWorkerCount() {
    Reap();
    std::lock_guard lock(lock_);
    return workers_.size();
}

void WorkerRegistry::StopAll() {
    std::list<Worker> stopping;
    {
        std::lock_guard lock(lock_);
        stopping = TakeWorkers([self = std::this_thread::get_id()](const Worker& worker) {
            return worker.thread.get_id() != self;
        });
        for (Worker& worker : stopping) worker.thread.request_stop();
    }
    // Each thread is joined as the list goes.
}

void WorkerRegistry::Reap() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(lock_);
        finished = TakeWorkers([](const Worker& worker) { return worker.finished; });
    }
    // Each thread is joined as the list goes; having finished, none waits.
}

namespace {

std::atomic<WorkerRegistry*> gRegistry{nullptr};

// Makes the library's registry on first use (normally the first worker's
// start). At process exit its destructor stops the workers before the static
// objects that existed by then, which the workers use, are destroyed.
struct RegistryMaker {
    RegistryMaker() { gRegistry.store(new WorkerRegistry, std::memory_order_release); }
    ~RegistryMaker() {
        if (WorkerRegistry* registry = gRegistry.load(std::memory_order_acquire))
            registry->StopAll();
    }
    RegistryMaker(const RegistryMaker&) = delete;
    RegistryMaker& operator=(const RegistryMaker&) = delete;
};

// On unloading, this runs before any static object of the library is
// destroyed, the maker included (at process exit, after it); the registry's
// destructor stops the workers.
[[gnu::destructor]] void StopWorkersOnUnload() {
    delete gRegistry.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace

WorkerRegistry& Workers() {
    static const RegistryMaker maker;
    return *gRegistry.load(std::memory_order_acquire);
}

}  // namespace graphono
