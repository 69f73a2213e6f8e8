/*
 * Reads every worker's share in pieces and lets a worker that is done with its own take over
 * pieces of the others. ReadShare sets the share up, claims its pieces from the front, calls
 * HelpAnother until that finds nothing, then waits and joins the results by piece number,
 * whichever thread read them. One mutex guards the claims, counts and results, while the reading
 * itself runs outside it.
 */
#include "graphono/render/waveform/share_pieces.h"

#include <algorithm>
#include <utility>

namespace graphono {

TSharePieces::TSharePieces(int workers) : shares_(static_cast<std::size_t>(std::max(workers, 1))) {}

TBlockStatistics TSharePieces::PieceOf(const TShare& share, int piece, bool ownersReader) {
    return share.Read(piece * share.PieceEntries, share.PieceEntries, piece == share.Pieces - 1,
                      ownersReader);
}

TBlockStatistics TSharePieces::ReadShare(int owner, int64_t entries, bool othersMayRead,
                                         TPieceRead read) {
    TShare& share = shares_.at(static_cast<std::size_t>(owner));
    {
        std::lock_guard lock(mutex_);
        // Too few entries are not worth a decoder opened for them.
        const bool cut = othersMayRead && shares_.size() > 1 && entries >= 2 * PiecesPerShare;
        // Both divisions round up: 20 entries give pieces of 3 and so 7 pieces, not 8, the last
        // starting at entry 18.
        share.PieceEntries = cut ? (entries + PiecesPerShare - 1) / PiecesPerShare : entries;
        share.Pieces =
            cut ? static_cast<int>((entries + share.PieceEntries - 1) / share.PieceEntries) : 1;
        share.Read = std::move(read);
        share.Front = 0;
        share.Back = share.Pieces;
        share.OthersMayTake = cut;
        share.Results.assign(static_cast<std::size_t>(share.Pieces), {});
    }
    try {
        for (;;) {
            int piece;
            {
                std::lock_guard lock(mutex_);
                if (share.Front >= share.Back) break;
                piece = share.Front++;
            }
            TBlockStatistics values = PieceOf(share, piece, true);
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
    // No piece is left to claim by now, so Outstanding can only fall; joining before it is 0 would
    // leave gaps in the entries.
    pieceRead_.wait(lock, [&] { return share.Outstanding == 0; });
    if (share.Failure) std::rethrow_exception(share.Failure);
    TBlockStatistics all = std::move(share.Results.front());
    for (std::size_t k = 1; k < share.Results.size(); ++k) {
        const TBlockStatistics& piece = share.Results[k];
        all.MaxValues.insert(all.MaxValues.end(), piece.MaxValues.begin(), piece.MaxValues.end());
        all.MinValues.insert(all.MinValues.end(), piece.MinValues.begin(), piece.MinValues.end());
    }
    return all;
}

bool TSharePieces::HelpAnother(int owner) {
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
        // Claimed and counted under one lock, or the owner could find nothing untaken and nothing
        // outstanding while this piece is still unread.
        piece = --taken->Back;
        ++taken->Outstanding;
    }
    TBlockStatistics values;
    std::exception_ptr failure;
    try {
        // Needs no lock: shares_ keeps its size, and what PieceOf uses was set before
        // OthersMayTake opened the share.
        values = PieceOf(*taken, piece, false);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        if (failure) {
            // The first failure is kept for the owner to rethrow on its own thread; closing the
            // share ends further claims, and this worker goes on helping.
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

}  // namespace graphono
