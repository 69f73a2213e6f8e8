/*
 * Reads sample streams through TSampleReader and checks the block peaks, means and plain values
 * against the samples that went in. The global allocation operators are replaced so that two tests
 * can measure the largest single allocation: they set largest to zero, then watching to true, and
 * switch it off before the checks, which may allocate themselves. Signal makes the input, Direct
 * the expected values, and Name turns a stream's handle into the source name that the reader
 * opens.
 */
#include "graphono/analysis/block_statistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "audio_streams.h"
#include "graphono/source/audio_library.h"

// The largest single allocation made while `watching` is set, so a test can
// tell a reader that holds what it reads from one that sizes its buffers by
// the range it was asked for. The replaced operators pair new with free by
// design.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Both are constant-initialised, so operator new can read them while other globals are still being
// constructed. They are atomic because any thread may allocate.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
}  // namespace

void* operator new(std::size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        // A failed exchange loads the current value into seen, so the loop ends when size is
        // stored or when another thread has stored one at least as large. A spurious failure just
        // goes round again.
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc may return null for zero bytes, which would look like a failure here, so one byte is
    // asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Array allocations go through the operator above, so they are measured too.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The sized forms are replaced as well, so that each of these deletes ends in free, the partner of
// the malloc above.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using graphono::TBlockStatistic;
using graphono::TBlockStatistics;
using graphono::TSampleReader;

class BlockStatistics : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(graphono::LoadBASS());
        ASSERT_TRUE(graphono::LoadBASSmix());
    }

    static std::u16string Name(const vmtest::WavStream& stream) {
        std::u16string name = u"BASSCHANNEL:";
        for (char c : std::to_string(stream.handle())) name += static_cast<char16_t>(c);
        return name;
    }
};

struct Recorded final : vm::ProgressSink {
    void Progress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

// Peaks and means of each sign, as one pass over the block would find them.
struct Expected {
    // Zero stays in place when a block has no sample of that sign.
    float max = 0.0f, min = 0.0f, meanPositive = 0.0f, meanNegative = 0.0f;
};
Expected Direct(const std::vector<float>& s, std::size_t from, std::size_t to) {
    Expected e;
    double positive = 0, negative = 0;
    std::size_t positives = 0, negatives = 0;
    for (std::size_t i = from; i < to; ++i) {
        // A positive value up to FLT_MIN leaves max at zero, yet still counts in the positive mean
        // below. Zeros count in neither mean: 0.5, 0, 0.25 and -0.25 give max 0.5, min -0.25 and
        // means 0.375 and -0.25.
        if (s[i] > FLT_MIN) e.max = std::max(e.max, s[i]);
        if (s[i] < 0.0f) e.min = std::min(e.min, s[i]);
        if (s[i] > 0.0f) positive += s[i], ++positives;
        if (s[i] < 0.0f) negative += s[i], ++negatives;
    }
    // The sums are kept in double and rounded to float once, at the end, as the tests compare the
    // means for exact equality.
    if (positives) e.meanPositive = static_cast<float>(positive / static_cast<double>(positives));
    if (negatives) e.meanNegative = static_cast<float>(negative / static_cast<double>(negatives));
    return e;
}

std::vector<float> Signal(std::size_t count) {
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<float>(0.6 * std::sin(0.001 * static_cast<double>(i)) +
                                  0.3 * std::sin(0.37 * static_cast<double>(i)));
    return s;
}

TEST_F(BlockStatistics, BlocksLongerThanAReadComeOutAsIfReadInOneGo) {
    // Blocks of two reads and a bit; the last block is short.
    const std::size_t block = 2 * TSampleReader::MostPerRead + 7;
    const std::vector<float> samples = Signal(3 * block - 1000);
    for (TBlockStatistic statistic : {TBlockStatistic::Peak, TBlockStatistic::Average}) {
        vmtest::WavStream stream(1, samples);
        TSampleReader reader(Name(stream), 0, 1);
        ASSERT_TRUE(reader.Opened());
        Recorded progress;
        const TBlockStatistics blocks = graphono::ReadBlockStatistics(
            reader, statistic, static_cast<int64_t>(block),
            {.Capacity = 10, .SamplesToRead = static_cast<int64_t>(samples.size()), .Stop = {}},
            progress);
        ASSERT_EQ(blocks.MaxValues.size(), 3u);
        ASSERT_EQ(blocks.MinValues.size(), 3u);
        for (std::size_t b = 0; b < 3; ++b) {
            const Expected e =
                Direct(samples, b * block, std::min(samples.size(), (b + 1) * block));
            const bool peak = statistic == TBlockStatistic::Peak;
            EXPECT_EQ(blocks.MaxValues[b], peak ? e.max : e.meanPositive) << b;
            EXPECT_EQ(blocks.MinValues[b], peak ? e.min : e.meanNegative) << b;
        }
        // One report per block until the range is in: a third, two thirds.
        EXPECT_EQ(progress.values, (std::vector<int>{33, 67}));
    }
}

TEST_F(BlockStatistics, AHugeRangeOnAShortSourceReadsTheSourceWithoutSizingBuffersByTheRange) {
    const std::vector<float> samples = Signal(8000);
    const Expected whole = Direct(samples, 0, samples.size());
    const int64_t huge = 10'000'000'000'000;  // far beyond the source
    vmtest::WavStream stream(1, samples);
    TSampleReader reader(Name(stream), 0, 1);
    ASSERT_TRUE(reader.Opened());
    vm::NullProgress none;
    largest = 0;
    watching = true;
    // A block spans 100'000'000'000 samples, so all 8000 fall into one unfinished block, which is
    // still delivered. A buffer for a whole block of floats would take 400'000'000'000 bytes.
    const TBlockStatistics blocks =
        graphono::ReadBlockStatistics(reader, TBlockStatistic::Peak, huge / 100,
                                      {.Capacity = 200, .SamplesToRead = huge, .Stop = {}}, none);
    watching = false;
    ASSERT_EQ(blocks.MaxValues.size(), 1u);
    EXPECT_EQ(blocks.MaxValues[0], whole.max);
    EXPECT_EQ(blocks.MinValues[0], whole.min);
    EXPECT_LE(largest.load(), TSampleReader::MostPerRead * sizeof(float));
}

TEST_F(BlockStatistics, SampleValuesGrowWithWhatIsReadNotWithTheRangeAsked) {
    const std::vector<float> samples = Signal(9000);
    vmtest::WavStream stream(1, samples);
    TSampleReader reader(Name(stream), 1000, 1);
    ASSERT_TRUE(reader.Opened());
    EXPECT_EQ(reader.SourceFrames(), 9000);
    Recorded progress;
    largest = 0;
    watching = true;
    const std::vector<float> values = graphono::ReadSampleValues(
        reader, {.Capacity = 2'000'000'000, .SamplesToRead = 2'000'000'000, .Stop = {}}, progress);
    watching = false;
    EXPECT_EQ(values, std::vector<float>(samples.begin() + 1000, samples.end()));
    // The 8000 values take 32000 bytes. The limit leaves room for a vector that grows by doubling,
    // while reserving the capacity asked for would take 8'000'000'000 bytes.
    EXPECT_LE(largest.load(), 64u * 1024u);
    EXPECT_TRUE(progress.values.empty());  // 8000 of two billion rounds to 0 %
}

TEST_F(BlockStatistics, ReadingStopsAtTheCapacityOrTheRange) {
    const std::vector<float> samples = Signal(5000);
    struct Case {
        std::size_t capacity;
        int64_t toRead;
        std::size_t blocks;
    };
    // Capacity 3 stops the reading after 300 of 5000 samples. A range of 250 gives blocks of 100,
    // 100 and 50, so a partial block counts. In the last case the range ends it at 5000 / 100 = 50
    // blocks, below the capacity.
    for (const Case c : {Case{3, 5000, 3}, Case{100, 250, 3}, Case{100, 5000, 50}}) {
        vmtest::WavStream stream(1, samples);
        TSampleReader reader(Name(stream), 0, 1);
        vm::NullProgress none;
        const TBlockStatistics blocks = graphono::ReadBlockStatistics(
            reader, TBlockStatistic::Peak, 100,
            {.Capacity = c.capacity, .SamplesToRead = c.toRead, .Stop = {}}, none);
        EXPECT_EQ(blocks.MaxValues.size(), c.blocks) << c.capacity << " " << c.toRead;
    }
}

TEST_F(BlockStatistics, NothingOpensForAMissingSource) {
    TSampleReader reader(u"/no/such/file.wav", 0, 1);
    EXPECT_FALSE(reader.Opened());
}

}  // namespace
