#include "graphono/render/stripes.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// The runs of one picture, taken by whichever threads come: each takes the
// next run nobody has taken until none is left or one has failed.
class TStripeJob {
  public:
    TStripeJob(int runs, int total, const std::function<TStripeWork()>& newWork)
        : runs_(runs), total_(total), newWork_(newWork), firstFailed_(runs) {}

    void Share() {
        TStripeWork work;
        for (int k = next_++; k < runs_ && !failed_.load(); k = next_++) {
            try {
                if (!work) work = newWork_();
                work(Edge(k), Edge(k + 1));
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (k < firstFailed_) {
                    firstFailed_ = k;
                    failure_ = std::current_exception();
                }
                failed_ = true;
                return;
            }
        }
    }
    bool Untaken() const { return next_.load() < runs_ && !failed_.load(); }
    // After every Share has returned.
    void Finish() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    int Edge(int k) const { return static_cast<int>(static_cast<int64_t>(total_) * k / runs_); }

    const int runs_;
    const int total_;
    const std::function<TStripeWork()>& newWork_;
    std::atomic<int> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    int firstFailed_;
    std::exception_ptr failure_;
};

}  // namespace

void RunInStripes(int threads, int total, const std::function<TStripeWork()>& newWork) {
    const int count = std::clamp(threads, 1, std::max(total, 1));
    if (count == 1) {
        newWork()(0, total);
        return;
    }
    TStripeJob job(std::min(total, count * kRunsPerThread), total, newWork);
    {
        std::vector<std::unique_ptr<TWorkerThread>> others;
        for (int t = 1; t < count; ++t)
            others.push_back(std::make_unique<TWorkerThread>([&job] { job.Share(); }));
        job.Share();
        for (const auto& thread : others) thread->WaitFor();
    }
    job.Finish();
}

TStripeRunner OwnThreads(int threads) {
    return [threads](int total, const std::function<TStripeWork()>& newWork) {
        RunInStripes(threads, total, newWork);
    };
}

struct TStripeBoard::TPosted {
    TStripeJob job;
    int helpers = 0;  // other owners taking its runs
};

void TStripeBoard::Run(int total, const std::function<TStripeWork()>& newWork) {
    const int runs = std::min(total, std::max(owners_, 1) * kRunsPerThread);
    if (runs <= 1) {
        Leave();
        newWork()(0, total);
        return;
    }
    TPosted posted{TStripeJob(runs, total, newWork)};
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(&posted);
        ++settled_;
    }
    changed_.notify_all();
    posted.job.Share();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return posted.helpers == 0; });
        posted_.erase(std::find(posted_.begin(), posted_.end(), &posted));
    }
    posted.job.Finish();
}

void TStripeBoard::Leave() {
    {
        std::lock_guard lock(mutex_);
        ++settled_;
    }
    changed_.notify_all();
}

void TStripeBoard::Release() {
    {
        std::lock_guard lock(mutex_);
        settled_ = owners_;
    }
    changed_.notify_all();
}

void TStripeBoard::Help() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto open = std::find_if(posted_.begin(), posted_.end(),
                                       [](const TPosted* p) { return p->job.Untaken(); });
        if (open != posted_.end()) {
            TPosted& posted = **open;
            ++posted.helpers;
            lock.unlock();
            posted.job.Share();
            lock.lock();
            --posted.helpers;
            changed_.notify_all();
            continue;
        }
        if (settled_ >= owners_) return;
        changed_.wait(lock);
    }
}

void RunInStripes(int threads, int total, const TStripeWork& work) {
    RunInStripes(threads, total, [&] { return work; });
}

}  // namespace graphono
