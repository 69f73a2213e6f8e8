// What the picture object does around drawing: the memory budget that
// refuses a picture before anything is allocated, and the asynchronous
// worker that keeps the object alive and is stopped with the library.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "fixtures.h"
#include "graphono.h"
#include "graphono/automation/tgraphono.h"
#include "graphono/automation/worker_registry.h"
#include "vorimend_gdi.h"

namespace {

using graphono::TGraphono;

TEST(PictureMemoryBudget, CountsEveryPixelOfTheSupersampledPicture) {
    EXPECT_EQ(GRAPHONO_PICTURE_MEMORY_BUDGET, 1073741824u);
    struct Case {
        int32_t width;
        int32_t height;
        int32_t aaLevel;
        bool fits;
    };
    const Case cases[] = {
        {16384, 16384, 1, true},  // exactly the budget
        {16384, 16385, 1, false},
        {16385, 16384, 1, false},
        {16385, 16384, 0, false},                  // below 2 draws without supersampling
        {16384, 16384, -7, true},                  //
        {4096, 4096, 4, true},                     // 16384 x 16384 once supersampled
        {4096, 4097, 4, false},                    //
        {8192, 8193, 2, false},                    //
        {268435456, 1, 1, true},                   // a single row of the whole budget
        {268435457, 1, 1, false},                  //
        {65536, 65536, 1, false},                  // 16 GiB
        {1280, 720, 4, true},                      // the defaults
        {INT32_MAX, INT32_MAX, INT32_MAX, false},  // no overflow on the way
        {0, 720, 4, true},                         // nothing to allocate
        {-5, 720, 4, true},                        //
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphono::FitsPictureMemoryBudget(c.width, c.height, c.aaLevel), c.fits)
            << c.width << " x " << c.height << " at " << c.aaLevel;
}

class AsyncRequest : public ::testing::Test {
  protected:
    AsyncRequest() : wav_(dir_.file("tone.wav")) {
        vmtest::WriteFile(wav_, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 16000)));
    }

    // The host's object, set up for an asynchronous mono picture; `onGone`
    // runs on the thread that drops the last reference, after the object
    // has been destroyed.
    static std::shared_ptr<TGraphono> Object(TAsyncThreadCallback callback, void* user,
                                             std::function<void()> onGone) {
        std::shared_ptr<TGraphono> object(new TGraphono, [onGone](TGraphono* g) {
            delete g;
            onGone();
        });
        object->SetDimensions(200, 100);
        object->SetAALevel(1);
        object->SetMode(3);
        object->SetAsync(1);
        object->AsyncCallback = callback;
        object->SetUser(reinterpret_cast<uint64_t>(user));
        return object;
    }

    std::u16string Source() const { return std::u16string(wav_.begin(), wav_.end()); }

    vmtest::TempDir dir_;
    std::string wav_;
};

struct Host {
    std::weak_ptr<TGraphono> object;
    std::promise<void> released;  // the host has dropped its reference
    std::shared_future<void> releasedSeen = released.get_future().share();
    bool aliveInCallback = false;
    uint64_t handle = 0;
};

int32_t CheckAlive(uint64_t handle, uint64_t user) {
    auto* host = reinterpret_cast<Host*>(user);
    host->releasedSeen.wait();
    host->aliveInCallback = !host->object.expired();
    host->handle = handle;
    return 0;
}

TEST_F(AsyncRequest, AnObjectReleasedByItsHostLivesUntilItsWorkerIsDone) {
    Host host;
    std::promise<std::thread::id> gone;
    auto object =
        Object(CheckAlive, &host, [&gone] { gone.set_value(std::this_thread::get_id()); });
    host.object = object;
    uint64_t handle = 0xDEAD;
    ASSERT_EQ(object->CreatePictureHandle(Source(), handle), GRAPHONO_OK);
    EXPECT_EQ(handle, 0u);
    object.reset();
    host.released.set_value();

    const std::thread::id goneOn = gone.get_future().get();
    EXPECT_TRUE(host.aliveInCallback);
    EXPECT_NE(goneOn, std::this_thread::get_id());  // the worker let it go
    EXPECT_NE(host.handle, 0u);
    EXPECT_EQ(vm_bitmap_delete(host.handle), 1);
}

struct Stopped {
    std::promise<void> drawing;
    bool drawingSeen = false;
    std::atomic<int> delivered{0};
};

int32_t CountDelivery(uint64_t handle, uint64_t user) {
    ++reinterpret_cast<Stopped*>(user)->delivered;
    vm_bitmap_delete(handle);
    return 0;
}

TEST_F(AsyncRequest, AWorkerStoppedWhileDrawingDeliversNothing) {
    Stopped stopped;
    std::promise<void> gone;
    auto object = Object(CountDelivery, &stopped, [&gone] { gone.set_value(); });
    // The first report holds the drawing until the library has told its
    // workers to stop (they then no longer count as active); the next block
    // is not read.
    object->NativeProgressCallback = [](int32_t, uint64_t user) {
        auto* s = reinterpret_cast<Stopped*>(user);
        if (s->drawingSeen) return;
        s->drawingSeen = true;
        s->drawing.set_value();
        while (graphono::Workers().ActiveWorkerCount() != 0) std::this_thread::yield();
    };
    uint64_t handle = 0;
    ASSERT_EQ(object->CreatePictureHandle(Source(), handle), GRAPHONO_OK);
    object.reset();
    stopped.drawing.get_future().wait();
    graphono::Workers().StopAll();
    gone.get_future().wait();
    EXPECT_EQ(stopped.delivered.load(), 0);
}

}  // namespace
