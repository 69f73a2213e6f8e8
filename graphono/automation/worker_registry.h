// The owner of the library's asynchronous workers. No worker is left to run
// on its own: the registry joins each once it has finished, and before the
// library is unloaded it asks every worker still running to stop and waits
// for it, so no thread runs our code after the code is gone.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace graphono {

class WorkerRegistry {
  public:
    WorkerRegistry() = default;
    // Stops every worker, as StopAll.
    ~WorkerRegistry();
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;

    // Runs `work` on a thread of its own. The token tells it that the
    // registry wants it to end; the work checks it between steps of its own
    // choosing. Whatever `work` holds (an object's reference, say) is
    // released on the worker's thread before the worker counts as finished.
    // `work` must not throw.
    void Start(std::function<void(std::stop_token)> work);

    // The workers that have neither finished nor been told to stop, the
    // calling one included. Finished workers are joined here.
    std::size_t ActiveWorkerCount();

    // Asks every worker to stop and waits until each has ended. A worker
    // busy in a host's callback ends when the callback returns. Called from
    // a worker itself (a host that exits from its callback), that worker is
    // left to end on its own rather than waited for.
    void StopAll();

  private:
    struct Worker {
        std::jthread thread;
        bool finished = false;
    };

    // Joins the workers that have finished.
    void Reap();
    // Moves the workers that `wanted` picks out of the list, keeping their
    // places in memory; the caller holds the lock.
    template <typename Wanted>
    std::list<Worker> TakeWorkers(Wanted wanted);

    std::mutex lock_;
    std::list<Worker> workers_;
};

// The library's registry. It lives as long as the process; its workers are
// stopped when the library is unloaded and when the process exits.
WorkerRegistry& Workers();

}  // namespace graphono
