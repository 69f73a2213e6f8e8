// The state every command shares: the loaded document, the selected channel,
// the selected detection and the repair count, plus the guard that keeps one
// command from starting while another runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/document/vorimend_file.h"

namespace vm {

class TSession {
  public:
    std::unique_ptr<TVorimendFile> CurrentFile;  // at most one document; none at start
    int32_t SelectedChannel = -1;                // index into CurrentFile->Streams; -1 none
    int32_t DistortionIndex = -1;                // selected detection of that channel; -1 none
    int32_t DistortionsFixedCount = 0;           // repairs done on the loaded document

    // A command that services the message queue lets the user start another
    // one; that one could free or change the document under the first. The
    // adapters refuse such a command instead.
    bool CommandRunning() const { return FCommandRunning; }

  private:
    friend class TCommandGuard;
    bool FCommandRunning = false;
};

// Marks a command as running for its lifetime. Acquired() is false when
// another command already runs; the adapter then does nothing.
class TCommandGuard {
  public:
    explicit TCommandGuard(TSession& session);
    ~TCommandGuard();
    TCommandGuard(const TCommandGuard&) = delete;
    TCommandGuard& operator=(const TCommandGuard&) = delete;

    bool Acquired() const { return FAcquired; }

  private:
    TSession& FSession;
    bool FAcquired;
};

// Shown by every command that needs a loaded document when there is none.
inline constexpr const char* NoAudioFileText =
    "No audio file loaded. Please first load an audio file.";

// The status bar's repair count text.
std::string DistortionsFixedText(int32_t count);

}  // namespace vm
