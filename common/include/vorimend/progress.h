// The progress sink: how long work tells its adapter (window or terminal)
// how far it has come. The sink never throttles; each caller reports exactly
// when its own rules say so.
#pragma once

#include <string>

namespace vm {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // The caption of the moment the work started, " - ", percent and "%".
    virtual void Progress(int percent) = 0;
    // Lets an interactive adapter service its message queue; the terminal
    // adapter has nothing to do here.
    virtual void ServiceMessages() {}
    // The work is over (successfully or not): the adapter restores its caption.
    virtual void Finished() {}
};

// For callers that want no progress at all.
class NullProgress final : public ProgressSink {
public:
    void Progress(int) override {}
};

// Calls Finished() when the work leaves its scope, however it ends, so the
// adapter always gets its caption back.
class FinishOnExit {
public:
    explicit FinishOnExit(ProgressSink& progress) : progress_(progress) {}
    ~FinishOnExit() { progress_.Finished(); }
    FinishOnExit(const FinishOnExit&) = delete;
    FinishOnExit& operator=(const FinishOnExit&) = delete;

private:
    ProgressSink& progress_;
};

// Caption text with a progress figure, as shown while work runs.
inline std::string CaptionWithProgress(const std::string& caption, int percent) {
    return caption + " - " + std::to_string(percent) + "%";
}

}  // namespace vm
