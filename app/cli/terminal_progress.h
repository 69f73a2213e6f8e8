// Progress of a long command on the terminal: a bar on stderr when stderr is
// a terminal, nothing at all when it is a pipe or a file.
#pragma once

#include <string>

#include "vorimend/progress.h"

namespace vm::cli {

class TerminalProgress final : public ProgressSink {
  public:
    explicit TerminalProgress(std::string label);
    void Progress(int percent) override;
    void Finished() override;

  private:
    std::string FLabel;
    bool FTerminal;
    int FShown = -1;  // the percentage on screen; -1 before the first
};

}  // namespace vm::cli
