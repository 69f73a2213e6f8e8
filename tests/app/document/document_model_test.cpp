// The document's pieces on their own: detection lists, the channel header,
// and what a file frees when it goes.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "app/document/audio_startup.h"
#include "app/document/owned_stream.h"
#include "app/document/vorimend_file.h"
#include "app/document/wave_header.h"
#include "fixtures.h"

namespace {

using vm::TSamplePoints;
using vm::TSamplePointsList;

// Tests the document's building blocks one at a time: a list of detection records edited by index,
// the 44-byte header in front of a channel's samples, and the BASS handles freed by their owners.
// The list tests build their records here, with values derived from the positions, so a record
// that lands in the wrong place compares unequal. The handle tests open decoders over one WAV
// image in memory and afterwards ask BASS whether each handle still exists.
TSamplePoints Record(int64_t start, int64_t end) {
    return {start, float(start) / 100.0f, end, float(end) / 100.0f};
}

TEST(SamplePointsList, KeepsRecordsInOrderThroughEdits) {
    TSamplePointsList list;
    // Reserving room adds no records: after four adds the count is 4.
    list.SetCapacity(1000);
    for (int64_t i = 0; i < 4; ++i) list.Add(Record(10 * i, 10 * i + 5));
    ASSERT_EQ(list.Count(), 4);

    // Put replaces in place and Delete closes the gap: starts 0, 10, 20, 30 become 0, 77, 20, 30
    // and then 77, 20, 30.
    list.Put(1, Record(77, 78));
    list.Delete(0);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0), Record(77, 78));
    EXPECT_EQ(list.Get(1), Record(20, 25));
    EXPECT_EQ(list.Get(2), Record(30, 35));

    list.Delete(2);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(SamplePointsList, AccessOutsideTheListThrows) {
    TSamplePointsList list;
    list.Add(Record(1, 2));
    list.Add(Record(3, 4));
    // With two records, -1 lies just below the range, 2 is the count itself and 1000 lies far
    // beyond it.
    for (int32_t index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(list.Get(index), std::out_of_range);
        EXPECT_THROW(list.Put(index, Record(5, 6)), std::out_of_range);
        EXPECT_THROW(list.Delete(index), std::out_of_range);
    }
    // The refused calls must leave the list as it was.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1), Record(3, 4));

    TSamplePointsList empty;
    EXPECT_THROW(empty.Get(0), std::out_of_range);
}

TEST(WriteWaveHeader, WritesAMonoFloatWavHeaderAtThePosition) {
    const uint32_t dataSize = 4 * 1234;
    for (uint32_t rate : {8000u, 44100u, 192000u}) {
        SCOPED_TRACE(rate);
        vm::TMemoryStream block;
        block.SetSize(dataSize + 44);
        // The info names two channels and no float flag, yet the expected header is mono float:
        // only the rate may come from it.
        vm::WriteWaveHeader(block, BASS_CHANNELINFO{rate, 2, 0}, dataSize);
        EXPECT_EQ(block.Position(), 44u);
        EXPECT_EQ(block.Size(), dataSize + 44u);
        // The test helper's WAV writer is an independent account of the format.
        const auto expected = vmtest::FloatWavImage(rate, 1, std::vector<float>(1234));
        EXPECT_EQ(0, std::memcmp(block.Memory(), expected.data(), 44));
    }
}

class DocumentHandles : public testing::Test {
  protected:
    static void SetUpTestSuite() { vm::StartAudio(); }

    HSTREAM OpenImage() {
        return BASS_StreamCreateFile(TRUE, image_.data(), 0, image_.size(),
                                     BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    }
    static bool Alive(HSTREAM handle) {
        BASS_CHANNELINFO info{};
        return BASS_ChannelGetInfo(handle, &info) != FALSE;
    }

    // BASS reads a memory stream from the caller's buffer, so the image has to outlive the handles
    // opened on it.
    std::vector<uint8_t> image_ = vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 800));
};

// The one owner of a handle: moving hands it over, so it is freed once, by
// whoever holds it last; Free() lets it go early.
TEST_F(DocumentHandles, AnOwnedStreamFreesItsHandleOnce) {
    const HSTREAM first = OpenImage();
    const HSTREAM second = OpenImage();
    HSTREAM unrelated = 0;
    {
        vm::OwnedStream owner(first);
        vm::OwnedStream taker(std::move(owner));
        // The emptied owner holds 0, so its destructor has no handle left to free.
        EXPECT_EQ(owner.Get(), 0u);
        EXPECT_EQ(taker.Get(), first);
        vm::OwnedStream replaced(second);
        replaced = std::move(taker);  // frees `second`, takes `first`
        EXPECT_FALSE(Alive(second));
        EXPECT_TRUE(Alive(first));
        replaced.Free();
        EXPECT_EQ(replaced.Get(), 0u);
        EXPECT_FALSE(Alive(first));
        // Should it get a freed number again, no owner here frees it.
        unrelated = OpenImage();
    }
    EXPECT_TRUE(Alive(unrelated));
    BASS_StreamFree(unrelated);
}

TEST_F(DocumentHandles, AFileWithoutStreamsFreesOnlyItsDecoder) {
    const HSTREAM unrelated = OpenImage();
    auto file = std::make_unique<vm::TVorimendFile>();
    file->Channel = OpenImage();
    ASSERT_NE(file->Channel, 0u);
    const HSTREAM decoder = file->Channel;

    file.reset();
    EXPECT_FALSE(Alive(decoder));
    // BASS keeps the code of the latest call, so this must directly follow the failed query; it
    // shows that the handle itself was unknown.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_TRUE(Alive(unrelated));
    BASS_StreamFree(unrelated);
}

TEST_F(DocumentHandles, AFileFreesEveryStreamsChannelAndItsDecoder) {
    auto file = std::make_unique<vm::TVorimendFile>();
    file->Channel = OpenImage();
    std::vector<HSTREAM> channels;
    for (int i = 0; i < 3; ++i) {
        vm::TVorimendStream& stream = file->AddStream();
        EXPECT_EQ(stream.Channel, 0u);
        EXPECT_EQ(stream.SampleData, nullptr);
        EXPECT_EQ(stream.Distortions->Count(), 0);
        stream.Channel = OpenImage();
        // Copied out because the streams are gone once the file is reset.
        channels.push_back(stream.Channel);
    }
    ASSERT_EQ(file->Streams.size(), 3u);
    EXPECT_EQ(file->Streams[2]->Channel, channels[2]);
    const HSTREAM decoder = file->Channel;

    file.reset();
    EXPECT_FALSE(Alive(decoder));
    for (HSTREAM channel : channels) EXPECT_FALSE(Alive(channel));
}

}  // namespace
