// Progress from the workers of a multi-worker renderer: each worker reports
// its own percentage under its number, and the receiver makes one figure of
// them for the host.
#pragma once

#include <cstdint>

#include "vorimend/progress.h"

namespace graphono {

// Called from the workers' threads, possibly at the same time.
class TWorkerProgress {
  public:
    virtual ~TWorkerProgress() = default;
    virtual void Progress(int32_t id, int32_t percent) = 0;
};

// For requests whose host wants no progress.
class TNoWorkerProgress final : public TWorkerProgress {
  public:
    void Progress(int32_t, int32_t) override {}
};

// One worker's percentages, as the plain progress sink that reading takes.
class TWorkerProgressSink final : public vm::ProgressSink {
  public:
    TWorkerProgressSink(TWorkerProgress& receiver, int32_t id) : receiver_(receiver), id_(id) {}
    void Progress(int percent) override { receiver_.Progress(id_, percent); }

  private:
    TWorkerProgress& receiver_;
    int32_t id_;
};

}  // namespace graphono
