// Work on one picture shared among threads in stripes: runs of rows or of
// columns that no two threads write both. The worker modes finish their
// picture this way; a stripe's pixels come out as one thread would make
// them, so the picture does not depend on how many stripes there are.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace graphono {

// What a thread does with each run it takes: the items first .. end - 1.
using TStripeWork = std::function<void(int first, int end)>;

// Splits 0 .. total - 1 into runs of near-equal length, in order, a few for
// each of `threads` threads: the calling one and threads - 1 others. Each
// thread takes the next run nobody has taken until none is left, so one that
// falls behind (on a processor that something else is slowing down) takes
// fewer and the others more. `newWork` is called once on each thread that
// takes a run, and what it returns is called for that thread's runs, in
// increasing order. Returns when every run taken has ended; then throws the
// first failure in run order (no run is taken after a failure). Fewer than
// two threads, or a single item, run on the calling thread alone.
void RunInStripes(int threads, int total, const std::function<TStripeWork()>& newWork);

// The same for work that keeps nothing from one run to the next.
void RunInStripes(int threads, int total, const TStripeWork& work);

// Who takes the runs of a picture's `total` items: `newWork` as above.
using TStripeRunner = std::function<void(int total, const std::function<TStripeWork()>& newWork)>;

// RunInStripes with `threads` threads.
TStripeRunner OwnThreads(int threads);

// The runs of several pictures that their owners make side by side, each on
// a thread of its own (the slice workers of one picture): an owner done
// with its picture takes runs of the others' that nobody has taken yet, so
// that an owner on a slower processor, or with more to paint, is helped
// instead of being waited for. Every owner calls Run once (or Leave), then
// Help; the board must outlive them all.
class TStripeBoard {
  public:
    explicit TStripeBoard(int owners) : owners_(owners) {}
    TStripeBoard(const TStripeBoard&) = delete;
    TStripeBoard& operator=(const TStripeBoard&) = delete;

    // Works an owner's picture in runs, a few for each owner, taking them in
    // order as RunInStripes does, with any owner that helps. Returns when
    // every run taken has ended; then throws the first failure in run order.
    void Run(int total, const std::function<TStripeWork()>& newWork);
    // For an owner that posts no runs: it has no picture to make (Run calls
    // it for a picture too small to share).
    void Leave();
    // For an owner that has Run or left: takes runs of the others' pictures
    // until none is left untaken and every owner has run or left. Their
    // failures are theirs.
    void Help();
    // Owners that have neither run nor left never will (they were never
    // started): nobody waits for them any more.
    void Release();

  private:
    struct TPosted;
    std::mutex mutex_;
    std::condition_variable changed_;
    const int owners_;
    int settled_ = 0;  // owners that have run or left
    std::vector<TPosted*> posted_;
};

}  // namespace graphono
