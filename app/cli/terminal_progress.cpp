/*
 * Redraws one line on stderr in place, with FShown telling both the last figure drawn and whether
 * there is a line to end.
 */
#include "app/cli/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vm::cli {

namespace {
constexpr int BarWidth = 40;
}

TerminalProgress::TerminalProgress(std::string label)
    : FLabel(std::move(label)), FTerminal(isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::Progress(int percent) {
    // Redraw only when the figure changes: a load reports after every block.
    if (!FTerminal || percent == FShown) return;
    FShown = percent;
    // 33 percent fills 33 * 40 / 100 = 13 cells. Without the clamp, a figure above 100 would make
    // the count of dots negative.
    const int filled = std::clamp(percent, 0, 100) * BarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(BarWidth - filled, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%%", FLabel.c_str(), bar.c_str(), percent);
    std::fflush(stderr);
}

void TerminalProgress::Finished() {
    // Without a drawn bar there is no line to end; the reset makes a second call silent.
    if (FShown >= 0) std::fputc('\n', stderr);
    FShown = -1;
}

}  // namespace vm::cli
