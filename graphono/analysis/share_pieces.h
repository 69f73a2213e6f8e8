// Reading the workers' shares in pieces. Each worker reads its own share
// from the front, a piece at a time, on its own decoder; a worker that has
// read all of its own takes the last piece still untaken of another share,
// on a decoder opened for it, so that a worker on a slower processor does
// not hold the picture up. Each share keeps its samples, its blocks and its
// columns: a piece is a run of whole blocks, and plain PCM reads the same
// samples wherever reading starts, so the values come out as the share's
// own worker would have read them. Pieces of other sources are never taken.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "graphono/analysis/block_statistics.h"

namespace graphono {

// Puts a piece's values after the values read before it.
inline void AppendPiece(TBlockStatistics& all, const TBlockStatistics& piece) {
    all.MaxValues.insert(all.MaxValues.end(), piece.MaxValues.begin(), piece.MaxValues.end());
    all.MinValues.insert(all.MinValues.end(), piece.MinValues.begin(), piece.MinValues.end());
}
inline void AppendPiece(std::vector<float>& all, const std::vector<float>& piece) {
    all.insert(all.end(), piece.begin(), piece.end());
}

// Reads the blocks [first, first + count) of a share: with `ownersReader`,
// on the share's own reader, which stands at that block (the owner reads
// its pieces in order); otherwise on a reader opened for the piece. `last`
// marks the share's last piece, which reads on to the end of the share by
// the share's own rules however many blocks that gives. Called from any
// worker's thread, and by others after the owner is gone.
template <typename TValues>
using TPieceRead =
    std::function<TValues(int64_t first, int64_t count, bool last, bool ownersReader)>;

// `TValues`: what a piece gives, joined by AppendPiece.
template <typename TValues>
class TSharePieces {
  public:
    // Pieces a share is cut into when others may take them.
    static constexpr int64_t PiecesPerShare = 8;

    explicit TSharePieces(int workers) : shares_(static_cast<std::size_t>(std::max(workers, 1))) {}
    TSharePieces(const TSharePieces&) = delete;
    TSharePieces& operator=(const TSharePieces&) = delete;

    // Reads share `owner` of about `blocks` blocks: its pieces from the
    // front on the owner's reader, then pieces of the other shares while
    // any are left, then waits for its pieces that others took.
    // `othersMayRead` when the source reads the same wherever reading
    // starts; otherwise the share is one piece. Returns the share's values
    // in order; throws what failed in any of its pieces.
    TValues ReadShare(int owner, int64_t blocks, bool othersMayRead, TPieceRead<TValues> read) {
        TShare& share = shares_.at(static_cast<std::size_t>(owner));
        {
            std::lock_guard lock(mutex_);
            // Too few blocks are not worth a decoder opened for them.
            const bool cut = othersMayRead && shares_.size() > 1 && blocks >= 2 * PiecesPerShare;
            share.PieceBlocks = cut ? (blocks + PiecesPerShare - 1) / PiecesPerShare : blocks;
            share.Pieces =
                cut ? static_cast<int>((blocks + share.PieceBlocks - 1) / share.PieceBlocks) : 1;
            share.Read = std::move(read);
            share.Front = 0;
            share.Back = share.Pieces;
            share.OthersMayTake = cut;
            share.Results.assign(static_cast<std::size_t>(share.Pieces), TValues{});
        }
        try {
            for (;;) {
                int piece;
                {
                    std::lock_guard lock(mutex_);
                    if (share.Front >= share.Back) break;
                    piece = share.Front++;
                }
                TValues values = PieceOf(share, piece, true);
                std::lock_guard lock(mutex_);
                share.Results[static_cast<std::size_t>(piece)] = std::move(values);
            }
        } catch (...) {
            // Nobody takes up a share that has failed.
            std::lock_guard lock(mutex_);
            share.Back = share.Front;
            throw;
        }
        while (HelpAnother(owner)) {
        }
        std::unique_lock lock(mutex_);
        pieceRead_.wait(lock, [&] { return share.Outstanding == 0; });
        if (share.Failure) std::rethrow_exception(share.Failure);
        TValues all = std::move(share.Results.front());
        for (std::size_t k = 1; k < share.Results.size(); ++k) AppendPiece(all, share.Results[k]);
        return all;
    }

  private:
    struct TShare {
        TPieceRead<TValues> Read;
        int64_t PieceBlocks = 0;
        int Pieces = 0;
        // Pieces [Front, Back) are untaken; the owner takes from the front,
        // others from the back.
        int Front = 0;
        int Back = 0;
        bool OthersMayTake = false;
        // Pieces taken by others and not yet read.
        int Outstanding = 0;
        std::vector<TValues> Results;
        std::exception_ptr Failure;
    };

    static TValues PieceOf(const TShare& share, int piece, bool ownersReader) {
        return share.Read(piece * share.PieceBlocks, share.PieceBlocks, piece == share.Pieces - 1,
                          ownersReader);
    }

    // Reads one untaken piece of another share than `owner`'s, the one with
    // the most left; false when none is left.
    bool HelpAnother(int owner) {
        TShare* taken = nullptr;
        int piece = 0;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t k = 0; k < shares_.size(); ++k) {
                TShare& other = shares_[k];
                if (static_cast<int>(k) == owner || !other.OthersMayTake) continue;
                if (other.Back - other.Front > (taken ? taken->Back - taken->Front : 0))
                    taken = &other;
            }
            if (taken == nullptr) return false;
            piece = --taken->Back;
            ++taken->Outstanding;
        }
        TValues values;
        std::exception_ptr failure;
        try {
            values = PieceOf(*taken, piece, false);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            if (failure) {
                if (!taken->Failure) taken->Failure = failure;
                taken->Back = std::min(taken->Back, taken->Front);
            } else {
                taken->Results[static_cast<std::size_t>(piece)] = std::move(values);
            }
            --taken->Outstanding;
        }
        pieceRead_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable pieceRead_;
    std::vector<TShare> shares_;
};

}  // namespace graphono
