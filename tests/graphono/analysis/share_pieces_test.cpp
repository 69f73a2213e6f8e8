// Shares read in pieces: the owner from the front, another worker from the
// back once its own share is read, and the entries put together in order.
// The pieces here stand for blocks read from a source: entry k holds k.
#include "graphono/analysis/share_pieces.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using graphono::TBlockStatistics;
using TPieces = graphono::TSharePieces<TBlockStatistics>;
using TRead = graphono::TPieceRead<TBlockStatistics>;

struct TPieceCall {
    int64_t First;
    int64_t Count;
    bool Last;
    bool OwnersReader;
};

// Entries first .. first + count - 1 (the last piece up to `entries`), with
// each call noted.
TRead Entries(int64_t entries, std::vector<TPieceCall>& calls, std::mutex& lock) {
    return [entries, &calls, &lock](int64_t first, int64_t count, bool last, bool owners) {
        {
            std::lock_guard guard(lock);
            calls.push_back({first, count, last, owners});
        }
        TBlockStatistics out;
        for (int64_t k = first; k < (last ? entries : first + count); ++k) {
            out.MaxValues.push_back(static_cast<float>(k));
            out.MinValues.push_back(static_cast<float>(-k));
        }
        return out;
    };
}

void ExpectEntriesInOrder(const TBlockStatistics& read, int64_t entries) {
    ASSERT_EQ(read.MaxValues.size(), static_cast<std::size_t>(entries));
    ASSERT_EQ(read.MinValues.size(), static_cast<std::size_t>(entries));
    for (int64_t k = 0; k < entries; ++k) {
        EXPECT_EQ(read.MaxValues[static_cast<std::size_t>(k)], static_cast<float>(k));
        EXPECT_EQ(read.MinValues[static_cast<std::size_t>(k)], static_cast<float>(-k));
    }
}

// Worker 0 holds its first piece until worker 1, whose share is one entry,
// has read its own and taken what it could of worker 0's; `piece` then
// stands for each read of worker 0's share.
struct TTwoWorkers {
    TPieces pieces{2};
    std::vector<TPieceCall> calls;
    std::mutex lock;
    std::promise<void> offered, helped;

    // Runs both workers; what worker 0's share gave, or its failure.
    TBlockStatistics Run(int64_t entries, const TRead& piece) {
        std::shared_future<void> helpedDone = helped.get_future().share();
        bool first = true;
        auto owner = [&, helpedDone](int64_t f, int64_t c, bool l, bool o) {
            if (first) {
                first = false;
                offered.set_value();
                helpedDone.wait();
            }
            return piece(f, c, l, o);
        };
        std::thread other([&] {
            offered.get_future().wait();
            std::vector<TPieceCall> none;
            std::mutex noLock;
            const TBlockStatistics own = pieces.ReadShare(1, 1, true, Entries(1, none, noLock));
            EXPECT_EQ(own.MaxValues.size(), 1u);
            helped.set_value();
        });
        try {
            TBlockStatistics read = pieces.ReadShare(0, entries, true, owner);
            other.join();
            return read;
        } catch (...) {
            other.join();
            throw;
        }
    }
};

TEST(SharePieces, AnotherWorkerTakesPiecesFromTheBackAndTheEntriesComeInOrder) {
    TTwoWorkers workers;
    const int64_t entries = 100;  // eight pieces of 13, the last of 9
    const TBlockStatistics read =
        workers.Run(entries, Entries(entries, workers.calls, workers.lock));
    ExpectEntriesInOrder(read, entries);

    // The owner read its first piece on its own reader; the other worker
    // took the seven behind it, the last first, each on a reader of its own.
    ASSERT_EQ(workers.calls.size(), 8u);
    std::vector<int64_t> takenFirsts;
    for (const TPieceCall& c : workers.calls) {
        EXPECT_EQ(c.Count, 13);
        EXPECT_EQ(c.Last, c.First == 91);
        EXPECT_EQ(c.OwnersReader, c.First == 0);
        if (!c.OwnersReader) takenFirsts.push_back(c.First);
    }
    EXPECT_EQ(takenFirsts, (std::vector<int64_t>{91, 78, 65, 52, 39, 26, 13}));
}

TEST(SharePieces, AFailureInAPieceAnotherWorkerTookFailsTheOwnersShare) {
    TTwoWorkers workers;
    const auto entries = Entries(100, workers.calls, workers.lock);
    EXPECT_THROW(workers.Run(100,
                             [&](int64_t first, int64_t count, bool last, bool owners) {
                                 if (first == 52) throw std::runtime_error("read error");
                                 return entries(first, count, last, owners);
                             }),
                 std::runtime_error);
}

TEST(SharePieces, ASourceThatOnlyReadsTheSameFromItsStartIsOnePieceOfItsOwner) {
    // Inexact sources, shares too short to cut and a single worker: the
    // owner reads the whole share on its own reader, as one piece that
    // reads to the share's end.
    const struct {
        int workers;
        int64_t entries;
        bool exact;
    } cases[] = {{2, 100, false}, {2, 15, true}, {1, 100, true}};
    for (const auto& c : cases) {
        TPieces pieces(c.workers);
        std::vector<TPieceCall> calls;
        std::mutex lock;
        ExpectEntriesInOrder(
            pieces.ReadShare(0, c.entries, c.exact, Entries(c.entries, calls, lock)), c.entries);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].First, 0);
        EXPECT_TRUE(calls[0].Last);
        EXPECT_TRUE(calls[0].OwnersReader);
    }
}

}  // namespace
