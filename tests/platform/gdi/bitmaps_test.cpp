/*
 * Exercises the bitmap functions through their C interface, where a bitmap is known only by a
 * handle and 0 stands for none. Pixels are reached in two steps: vm_bitmap_create gives the
 * handle, and vm_bitmap_info fills a structure whose pointer leads to the storage itself. The
 * tests write through that pointer and then look for the marks again, or for their absence in a
 * newly made bitmap. Deletion ends a handle for good, so stale and altered handles must be refused
 * even while other bitmaps, or other threads, take up the freed place.
 */
#include "vorimend_gdi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(Bitmaps, CreateGivesZeroedTopDownPixels) {
    const VM_BITMAP b = vm_bitmap_create(3, 2);
    ASSERT_NE(b, 0u);
    VM_BITMAP_INFO info{};
    ASSERT_EQ(vm_bitmap_info(b, &info), 1);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    // Bytes, not pixels: 3 pixels of 4 bytes each, with no padding between rows.
    EXPECT_EQ(info.stride, 12);
    ASSERT_NE(info.pixels, nullptr);
    auto* pixels = static_cast<uint32_t*>(info.pixels);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], 0u);
    // Index 5 is row 1, column 2 of a width of 3 (1 * 3 + 2). The second query below must lead to
    // this same storage, not to a fresh copy.
    pixels[5] = 0xFF102030;  // bottom-right
    VM_BITMAP_INFO again{};
    ASSERT_EQ(vm_bitmap_info(b, &again), 1);
    EXPECT_EQ(static_cast<uint32_t*>(again.pixels)[5], 0xFF102030u);
    EXPECT_EQ(vm_bitmap_info(b, nullptr), 0);
    EXPECT_EQ(vm_bitmap_delete(b), 1);
}

// Pictures of every size come zeroed, also where their memory was a picture
// just written and deleted: small ones from the heap, large ones from fresh
// pages, either side of where one gives way to the other.
TEST(Bitmaps, ABitmapMadeAfterADeletedOneIsZeroedAgain) {
    // At 4 bytes a pixel, 362 x 362 takes 524176 bytes and 363 x 363 takes 527076.
    const std::pair<int32_t, int32_t> sizes[] = {
        {16, 16}, {362, 362}, {363, 363}, {1182, 400}, {4000, 1000}};
    for (auto [w, h] : sizes) {
        const std::size_t count = static_cast<std::size_t>(w) * h;
        // The first round leaves its memory full of 0xA5 and deletes the bitmap; the second asks
        // for the same size, so memory handed out again without clearing shows up there.
        for (int round = 0; round < 2; ++round) {
            const VM_BITMAP b = vm_bitmap_create(w, h);
            ASSERT_NE(b, 0u) << w << "x" << h;
            VM_BITMAP_INFO info{};
            ASSERT_EQ(vm_bitmap_info(b, &info), 1);
            auto* pixels = static_cast<uint32_t*>(info.pixels);
            std::size_t nonZero = 0;
            // Counted rather than checked one by one, so a failure gives one message, not up to
            // four million.
            for (std::size_t i = 0; i < count; ++i) nonZero += pixels[i] != 0;
            EXPECT_EQ(nonZero, 0u) << w << "x" << h << " round " << round;
            std::memset(pixels, 0xA5, count * 4);
            EXPECT_EQ(vm_bitmap_delete(b), 1);
        }
    }
}

TEST(Bitmaps, ImpossibleSizesGiveNoHandle) {
    // Besides zero and negative sides, two sizes that overflow: 65536 x 65536 is 2^32 pixels,
    // which wraps to 0 in 32 bits, and a row of INT32_MAX pixels would need 8589934588 bytes.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 1},  {1, 0},         {-1, 5},
                                                 {5, -1}, {65536, 65536}, {INT32_MAX, 1}};
    for (auto [w, h] : sizes) EXPECT_EQ(vm_bitmap_create(w, h), 0u) << w << "x" << h;
}

TEST(Bitmaps, DeletedAndForeignHandlesAreRefused) {
    const VM_BITMAP live = vm_bitmap_create(1, 1);
    const VM_BITMAP gone = vm_bitmap_create(2, 2);
    ASSERT_EQ(vm_bitmap_delete(gone), 1);
    const VM_BITMAP reused = vm_bitmap_create(4, 4);  // may take the freed slot
    ASSERT_NE(reused, 0u);
    // The last three are near misses of a handle that is still live: one bit flipped, a number
    // added, the upper half cut off. The last can only be refused if live has bits set above the
    // lower 32.
    const VM_BITMAP foreign[] = {0,
                                 1,
                                 ~uint64_t{0},
                                 gone,
                                 live ^ (uint64_t{1} << 40),
                                 live + (uint64_t{1} << 20),
                                 live & 0xFFFFFFFF};
    for (VM_BITMAP h : foreign) {
        // The sevens are marks: a refused query must not write to the structure.
        VM_BITMAP_INFO info{7, 7, 7, nullptr};
        EXPECT_EQ(vm_bitmap_info(h, &info), 0) << std::hex << h;
        EXPECT_EQ(info.width, 7);  // left alone
        EXPECT_EQ(vm_bitmap_delete(h), 0) << std::hex << h;
    }
    VM_BITMAP_INFO info{};
    EXPECT_EQ(vm_bitmap_info(reused, &info), 1);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(vm_bitmap_delete(reused), 1);
    EXPECT_EQ(vm_bitmap_delete(live), 1);
    EXPECT_EQ(vm_bitmap_delete(live), 0);  // twice
}

TEST(Bitmaps, ManyThreadsCreateAndDeleteAtOnce) {
    constexpr int kThreads = 8, kRounds = 400;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // The thread takes t by value because the loop goes on changing it. Failures are only counted
    // here and checked once, after the join.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            std::vector<VM_BITMAP> mine;
            for (int i = 0; i < kRounds; ++i) {
                // Widths 8 to 15 belong to one thread each, so a handle that led to another
                // thread's bitmap would show in info.width.
                const VM_BITMAP b = vm_bitmap_create(8 + t, 1 + i % 5);
                VM_BITMAP_INFO info{};
                if (b == 0 || vm_bitmap_info(b, &info) != 1 || info.width != 8 + t) {
                    ++failures;
                    continue;
                }
                // Mark it as this thread's, so a mix-up of slots shows.
                std::memset(info.pixels, t + 1, static_cast<size_t>(info.stride) * info.height);
                mine.push_back(b);
                // Rounds 0, 3, ... 399 delete this thread's oldest bitmap, 134 in all, so up to
                // 266 stay live until the loop at the end. The push just above means front()
                // always has an element.
                if (i % 3 == 0) {
                    const VM_BITMAP old = mine.front();
                    mine.erase(mine.begin());
                    VM_BITMAP_INFO oldInfo{};
                    // The order matters: pixels may be read only after the query succeeds and
                    // before the first delete. The second delete must give 0 even if another
                    // thread has taken the freed slot in between.
                    if (vm_bitmap_info(old, &oldInfo) != 1 ||
                        static_cast<unsigned char*>(oldInfo.pixels)[0] != t + 1 ||
                        vm_bitmap_delete(old) != 1 || vm_bitmap_delete(old) != 0)
                        ++failures;
                }
            }
            for (VM_BITMAP b : mine)
                if (vm_bitmap_delete(b) != 1) ++failures;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
