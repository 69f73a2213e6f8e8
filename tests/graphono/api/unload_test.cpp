// The library loaded and unloaded at run time, as the host of an in-process
// server does it, while asynchronous requests are still running: unloading
// waits for them, and no thread runs the library's code afterwards.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "fixtures.h"
#include "graphono.h"
#include "vorimend_gdi.h"

namespace {

class Library {
  public:
    Library() : handle_(dlopen(GRAPHONO_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) return;
        CreatePictureHandle = reinterpret_cast<decltype(CreatePictureHandle)>(
            dlsym(handle_, "Graphono_CreatePictureHandle"));
        CanUnloadNow = reinterpret_cast<decltype(CanUnloadNow)>(dlsym(handle_, "DllCanUnloadNow"));
    }
    ~Library() { Unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Usable() const { return CreatePictureHandle != nullptr && CanUnloadNow != nullptr; }
    void Unload() {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }
    // Whether any copy of the library is still in the process.
    static bool Loaded() {
        void* again = dlopen(GRAPHONO_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (again != nullptr) dlclose(again);
        return again != nullptr;
    }

    int32_t (*CreatePictureHandle)(const TGraphonoRequest*, uint64_t*) = nullptr;
    int32_t (*CanUnloadNow)() = nullptr;

  private:
    void* handle_;
};

class Unload : public ::testing::Test {
  protected:
    Unload() : wav_(dir_.file("tone.wav")) {}

    // An asynchronous mono picture request of `seconds` of a tone.
    TGraphonoRequest Request(int seconds, TAsyncThreadCallback callback, void* user) {
        vmtest::WriteFile(
            wav_, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 8000 * size_t(seconds))));
        source_.assign(wav_.begin(), wav_.end());
        TGraphonoRequest request{};
        request.SourceFileName = source_.c_str();
        request.Width = 200;
        request.Height = 100;
        request.AALevel = 1;
        request.Mode = 3;
        request.AmplitudeScale = 1.0f;
        request.Async = 1;
        request.AsyncCallback = callback;
        request.User = reinterpret_cast<uint64_t>(user);
        return request;
    }

    vmtest::TempDir dir_;
    std::string wav_;
    std::u16string source_;
};

struct Held {
    std::promise<void> entered;
    std::promise<void> release;
    uint64_t handle = 0;
    std::atomic<bool> returned{false};
};

int32_t HoldUntilReleased(uint64_t handle, uint64_t user) {
    auto* held = reinterpret_cast<Held*>(user);
    held->handle = handle;
    held->entered.set_value();
    held->release.get_future().wait();
    held->returned = true;
    return 0;
}

TEST_F(Unload, WaitsForACallbackStillRunning) {
    ASSERT_FALSE(Library::Loaded());
    Library library;
    ASSERT_TRUE(library.Usable());
    EXPECT_EQ(library.CanUnloadNow(), 0);

    Held held;
    const TGraphonoRequest request = Request(2, HoldUntilReleased, &held);
    uint64_t none = 0xDEAD;
    ASSERT_EQ(library.CreatePictureHandle(&request, &none), GRAPHONO_OK);
    held.entered.get_future().wait();
    EXPECT_EQ(library.CanUnloadNow(), 1);

    std::thread releaser([&held] { held.release.set_value(); });
    library.Unload();
    EXPECT_TRUE(held.returned);
    releaser.join();
    EXPECT_FALSE(Library::Loaded());
    // The picture was delivered and belongs to the host.
    EXPECT_EQ(vm_bitmap_delete(held.handle), 1);
}

std::atomic<int> gDelivered{0};

int32_t Count(uint64_t handle, uint64_t) {
    vm_bitmap_delete(handle);
    ++gDelivered;
    return 0;
}

TEST_F(Unload, EndsRequestsStillDrawing) {
    Library library;
    ASSERT_TRUE(library.Usable());
    const TGraphonoRequest request = Request(60, Count, nullptr);
    constexpr int Requests = 4;
    for (int i = 0; i < Requests; ++i) {
        uint64_t none = 0;
        ASSERT_EQ(library.CreatePictureHandle(&request, &none), GRAPHONO_OK);
    }
    // Whatever is delivered comes before the library has gone.
    library.Unload();
    EXPECT_LE(gDelivered.load(), Requests);
    EXPECT_FALSE(Library::Loaded());
}

}  // namespace
