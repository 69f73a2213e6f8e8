// Reading the workers' shares in pieces. Each worker reads its own share
// from the front, a piece at a time, on its own decoder; a worker that has
// read all of its own takes the last piece still untaken of another share,
// on a decoder opened for it, so that a worker on a slower processor does
// not hold the picture up. Each share keeps its samples, its blocks and its
// columns: a piece is a run of whole blocks, and plain PCM reads the same
// samples wherever reading starts, so the values come out as the share's
// own worker would have read them. Pieces of other sources are never taken.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "graphono/analysis/block_statistics.h"

namespace graphono {

// Reads `count` entries of a share from entry `first` on: with
// `ownersReader`, on the share's own reader, which stands at that entry
// (the owner reads its pieces in order); otherwise on a reader opened for
// the piece. `last` marks the share's last piece, which reads on to the end
// of the share by the share's own rules however many entries that gives.
// Called from any worker's thread, and by others after the owner is gone.
using TPieceRead =
    std::function<TBlockStatistics(int64_t first, int64_t count, bool last, bool ownersReader)>;

class TSharePieces {
  public:
    // Pieces a share is cut into when others may take them.
    static constexpr int64_t PiecesPerShare = 8;

    explicit TSharePieces(int workers);
    TSharePieces(const TSharePieces&) = delete;
    TSharePieces& operator=(const TSharePieces&) = delete;

    // Reads share `owner` of about `entries` entries: its pieces from the
    // front on the owner's reader, then pieces
    // of the other shares while any are left, then waits for its pieces
    // that others took. `othersMayRead` when the source reads the same
    // wherever reading starts; otherwise the share is one piece. Returns
    // the share's entries in order; throws what failed in any of its pieces.
    TBlockStatistics ReadShare(int owner, int64_t entries, bool othersMayRead, TPieceRead read);

  private:
    struct TShare {
        TPieceRead Read;
        int64_t PieceEntries = 0;
        int Pieces = 0;
        // Pieces [Front, Back) are untaken; the owner takes from the front,
        // others from the back.
        int Front = 0;
        int Back = 0;
        bool OthersMayTake = false;
        // Pieces taken by others and not yet read.
        int Outstanding = 0;
        std::vector<TBlockStatistics> Results;
        std::exception_ptr Failure;
    };

    // Reads one untaken piece of another share than `owner`'s, the one with
    // the most left; false when none is left.
    bool HelpAnother(int owner);
    static TBlockStatistics PieceOf(const TShare& share, int piece, bool ownersReader);

    std::mutex mutex_;
    std::condition_variable pieceRead_;
    std::vector<TShare> shares_;
};

}  // namespace graphono
