// A worker of a multi-worker renderer: it runs on a thread of its own from
// the moment it is made, and what it throws is kept for the renderer instead
// of ending the process. The renderer waits for every worker before it reads
// what they made.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace graphono {

class TWorkerThread {
  public:
    explicit TWorkerThread(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              try {
                  work();
              } catch (...) {
                  fatal_ = std::current_exception();
              }
          }) {}
    // Waits for the thread, so nothing it uses goes away under it.
    ~TWorkerThread() { WaitFor(); }
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void WaitFor() {
        if (thread_.joinable()) thread_.join();
    }
    // What ended the work early; null when it ran to its end. Read it only
    // after WaitFor.
    std::exception_ptr FatalException() const { return fatal_; }

  private:
    std::exception_ptr fatal_;
    std::thread thread_;
};

}  // namespace graphono
