// Progress of a long command on the terminal: a bar on stderr when stderr is
// a terminal, nothing at all when it is a pipe or a file. Shared by the
// command-line programs of both deliverables.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "vorimend/progress.h"

namespace vm::cli {

class TerminalProgress final : public ProgressSink {
  public:
    explicit TerminalProgress(std::string label)
        : FLabel(std::move(label)), FTerminal(isatty(STDERR_FILENO) == 1) {}

    void Progress(int percent) override {
        // Redraw only when the figure changes: a load reports after every block.
        if (!FTerminal || percent == FShown) return;
        FShown = percent;
        const int filled = std::clamp(percent, 0, 100) * BarWidth / 100;
        const std::string bar = std::string(filled, '#') + std::string(BarWidth - filled, '.');
        std::fprintf(stderr, "\r%s [%s] %3d%%", FLabel.c_str(), bar.c_str(), percent);
        std::fflush(stderr);
    }

    void Finished() override {
        if (FShown >= 0) std::fputc('\n', stderr);
        FShown = -1;
    }

  private:
    static constexpr int BarWidth = 40;
    std::string FLabel;
    bool FTerminal;
    int FShown = -1;  // the percentage on screen; -1 before the first
};

}  // namespace vm::cli
