// Cutting skips out of every channel: the lengths, the moved samples, the
// ten-sample join and the records that move with the audio.
#include "app/repair/skip_repair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document_fixture.h"

namespace {

using vm::CutOutSkip;
using vm::TSamplePoints;
using vmtest::Document;
using vmtest::Music;
using vmtest::Samples;

std::vector<TSamplePoints> Records(const vm::TSamplePointsList& list) {
    std::vector<TSamplePoints> records;
    for (int32_t i = 0; i < list.Count(); ++i) records.push_back(list.Get(i));
    return records;
}

TEST(CutOutSkip, StereoCutShortensBothChannelsAndMovesLaterRecords) {
    const std::vector<float> left = Music(5000, 1), right = Music(5000, 2);
    auto session = Document({left, right});
    vm::TVorimendFile& file = *session->CurrentFile;
    std::vector<uint8_t> header(44);
    std::memcpy(header.data(), file.Streams[1]->MemoryStream->Memory(), 44);
    const TSamplePoints before{100, 0.1f, 200, 0.2f}, skip{1000, 0.3f, 1600, 0.4f},
        after{3000, 0.5f, 3100, 0.6f};
    for (const TSamplePoints& r : {before, skip, after}) file.Streams[0]->Distortions->Add(r);
    file.Streams[1]->Distortions->Add(before);
    file.Streams[1]->Distortions->Add(after);

    CutOutSkip(file, 0, 1);

    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const vm::TVorimendStream& stream = *file.Streams[c];
        const std::vector<float>& original = c == 0 ? left : right;
        EXPECT_EQ(stream.SampleDataSize, (5000 - 600) * 4);
        EXPECT_EQ(stream.MemoryStream->Size(), 44u + 5000 * 4);
        const std::vector<float> now = Samples(stream);
        // Untouched up to the join's first smoothed sample, then the audio
        // from PositionEnd on, past the last smoothed one.
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + 997, original.begin()));
        EXPECT_TRUE(std::equal(now.begin() + 1007, now.end(), original.begin() + 1607));
    }
    EXPECT_EQ(std::memcmp(header.data(), file.Streams[1]->MemoryStream->Memory(), 44), 0);
    // From the cut record on, every list moves by the skip's length; the
    // second channel's list is shorter and moves from the same index.
    const TSamplePoints cut{400, 0.3f, 1000, 0.4f}, moved{2400, 0.5f, 2500, 0.6f};
    EXPECT_EQ(Records(*file.Streams[0]->Distortions),
              (std::vector<TSamplePoints>{before, cut, moved}));
    EXPECT_EQ(Records(*file.Streams[1]->Distortions), (std::vector<TSamplePoints>{before, moved}));
}

// The join runs from the sample 3 before it toward the one 3 after it, a
// tenth of their difference per sample.
TEST(CutOutSkip, JoinIsAStraightLineOverTenSamples) {
    struct Case {
        float a, b;
    };
    for (const Case& c : {Case{0.5f, -0.5f}, Case{-0.3f, 0.2f}, Case{0.25f, 0.25f}}) {
        std::vector<float> samples(100, 0.9f);
        samples[17] = c.a;      // 3 before the join at 20
        samples[40 + 3] = c.b;  // 3 after it once the samples from 40 moved down
        auto session = Document({samples});
        session->CurrentFile->Streams[0]->Distortions->Add({20, 0, 40, 0});
        CutOutSkip(*session->CurrentFile, 0, 0);

        const std::vector<float> now = Samples(*session->CurrentFile->Streams[0]);
        const float step = std::fabs(float((double(c.a) - c.b) / 10));
        for (int j = 0; j < 10; ++j) {
            const double v = c.a > c.b ? c.a - double(step) * j : c.a + double(step) * j;
            EXPECT_EQ(now[size_t(17 + j)], float(v)) << j;
        }
        EXPECT_EQ(now[16], 0.9f);
        EXPECT_EQ(now[27], 0.9f);
        if (c.a == c.b) {
            for (int j = 0; j < 10; ++j) EXPECT_EQ(now[size_t(17 + j)], c.a);
        }
    }
}

// Nothing to join at the channel's ends: the samples are only moved.
TEST(CutOutSkip, SkipsAtTheEndsOfTheChannelAreCutWithoutAJoin) {
    const std::vector<float> original = Music(1000);
    {
        auto session = Document({original});
        session->CurrentFile->Streams[0]->Distortions->Add({0, 0, 300, 0});
        CutOutSkip(*session->CurrentFile, 0, 0);
        EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]),
                  std::vector<float>(original.begin() + 300, original.end()));
    }
    {
        auto session = Document({original});
        session->CurrentFile->Streams[0]->Distortions->Add({995, 0, 998, 0});
        CutOutSkip(*session->CurrentFile, 0, 0);
        std::vector<float> expected(original.begin(), original.begin() + 995);
        expected.insert(expected.end(), original.begin() + 998, original.end());
        EXPECT_EQ(Samples(*session->CurrentFile->Streams[0]), expected);
    }
}

TEST(CutOutSkip, RecordOrIndexOutsideChangesNothing) {
    const std::vector<float> original = Music(1000);
    auto session = Document({original, original});
    vm::TVorimendFile& file = *session->CurrentFile;
    file.Streams[0]->Distortions->Add({900, 0, 1001, 0});
    EXPECT_THROW(CutOutSkip(file, 0, 1), std::out_of_range);
    EXPECT_THROW(CutOutSkip(file, 2, 0), std::out_of_range);
    EXPECT_THROW(CutOutSkip(file, 0, 0), std::out_of_range);
    EXPECT_EQ(Samples(*file.Streams[1]), original);
    EXPECT_EQ(file.Streams[0]->Distortions->Get(0).PositionStart, 900);
}

TEST(ChannelSamplePoints, TakesTheChannelsSamplesAtBothPositions) {
    const std::vector<float> original = Music(1000);
    auto session = Document({original});
    const TSamplePoints record{10, 0.7f, 500, -0.7f};
    EXPECT_EQ(vm::ChannelSamplePoints(*session->CurrentFile->Streams[0], record),
              (TSamplePoints{10, original[10], 500, original[500]}));
}

}  // namespace
