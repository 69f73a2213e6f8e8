// The automation classes as a host sees them through the library's entry
// points: the two C hosts (by slot and by name), bad input through the
// interfaces, the client's callback interfaces, the server's counts and its
// registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_probe.h"
#include "fixtures.h"
#include "graphono_automation.h"
#include "platform/com/registry.h"

extern "C" {
// The hosts are compiled as C and report through their result: 0 when all went well, while
// HOST_CHECK returns the line of the condition that failed.
int SlotHostPicture(const OLECHAR* source, VARIANT topColor, int64_t* handle);
int SlotHostDefaultPicture(const OLECHAR* source, int64_t* handle);
int SlotHostSpectogram(const OLECHAR* missingFile);
int DispatchHostPicture(const OLECHAR* source, VARIANT topColor, VARIANT* handle);
}

namespace {

using vmtest::TakePicture;

// Passed where Invoke and GetIDsOfNames take their reserved interface id, which COM wants to be
// all zeros.
constexpr IID kNoIid{};
// The same 32 bits as -6710785 in an int32 and as 4288256511 in an int64, the two forms the first
// test passes.
constexpr uint32_t kTopColor = 0xFF9999FF;

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would turn into several
// wrong characters.
std::u16string U16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A number owns no memory, so the VARIANTs from here and from I8 need no vm_variant_clear.
VARIANT I4(int32_t value) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT I8(int64_t value) {
    VARIANT v{};
    v.vt = VT_I8;
    v.llVal = value;
    return v;
}

// Makes an object the way a COM client does: class factory first, then the instance, then the
// factory is let go. The caller owns the one reference returned. On failure the result is null and
// the test is marked failed; ASSERT cannot be used here because it needs a function returning
// void.
template <typename T>
T* Create(const CLSID& clsid, const IID& iid) {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    void* object = nullptr;
    if (factory != nullptr) {
        EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &iid, &object), S_OK);
        factory->lpVtbl->Release(factory);
    }
    return static_cast<T*>(object);
}

IGraphono* NewDisplay() {
    return Create<IGraphono>(CLSID_CreateDisplay, IID_IGraphono);
}

// Calls `id` on `g` with `arguments` (last first) through Invoke.
HRESULT InvokeOn(IGraphono* g, DISPID id, std::vector<VARIANT> arguments,
                 uint32_t* argumentError = nullptr, uint16_t flags = DISPATCH_METHOD) {
    // The array is in the order Invoke expects, last argument first, with no named ones. The
    // vector copies the VARIANTs but not what they point to, so strings and objects still belong
    // to the caller.
    DISPPARAMS params{arguments.data(), nullptr, static_cast<uint32_t>(arguments.size()), 0};
    VARIANT result{};
    return g->lpVtbl->Invoke(g, id, &kNoIid, 0x409, flags, &params, &result, nullptr,
                             argumentError);
}

// Gives each test a mono tone of 16000 frames at 8000 Hz, two seconds, in a folder of its own.
class AutomationTest : public ::testing::Test {
  protected:
    AutomationTest() : wav_(dir_.file("tone.wav")) {
        vmtest::WriteFile(wav_, vmtest::FloatWavImage(8000, 1, vmtest::Sines(8000, 1, 16000)));
    }
    // Has to stay ahead of wav_, which is initialised from it.
    vmtest::TempDir dir_;
    std::string wav_;
};

TEST_F(AutomationTest, SlotAndNameHostsDrawTheSamePictureWithEitherFormOfAColour) {
    const std::u16string source = U16(wav_);
    int64_t bySlot = 0;
    ASSERT_EQ(SlotHostPicture(source.c_str(), I4(-6710785), &bySlot), 0);
    VARIANT byName{};
    // 4288256511 does not fit an int32, so a host that writes the colour as an unsigned number
    // sends it as VT_I8. Both forms must end as the same pixel value.
    ASSERT_EQ(DispatchHostPicture(source.c_str(), I8(4288256511), &byName), 0);
    ASSERT_EQ(byName.vt, VT_I8);

    const vmtest::Picture slotPicture = TakePicture(static_cast<uint64_t>(bySlot));
    const vmtest::Picture namePicture = TakePicture(static_cast<uint64_t>(byName.llVal));
    ASSERT_EQ(slotPicture.width, 64);
    ASSERT_EQ(slotPicture.height, 32);
    EXPECT_EQ(slotPicture.pixels, namePicture.pixels);
    int waveform = 0;
    // Counting the colour itself rules out that the two pictures are equal only because neither
    // shows a waveform.
    for (uint32_t pixel : slotPicture.pixels) waveform += pixel == kTopColor;
    EXPECT_GT(waveform, 0) << "the waveform is drawn in 0xFF9999FF";
}

TEST_F(AutomationTest, NewDisplayDrawsAtItsDefaultSize) {
    int64_t handle = 0;
    ASSERT_EQ(SlotHostDefaultPicture(U16(wav_).c_str(), &handle), 0);
    const vmtest::Picture picture = TakePicture(static_cast<uint64_t>(handle));
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
}

TEST(Automation, SpectogramRefusesAnAALevelBelowOneAndChecksItsRequests) {
    // The host makes its checks on the C side; 0 means that none of them failed.
    EXPECT_EQ(SlotHostSpectogram(u"/nonexistent/x.wav"), 0);
}

TEST_F(AutomationTest, AmplitudeScaleZeroDrawsUnscaled) {
    // Draws on a new object each time, so the scale is the only thing that differs between the
    // three pictures.
    auto draw = [&](float scale) {
        IGraphono* g = NewDisplay();
        g->lpVtbl->SetMode(g, 3);
        g->lpVtbl->SetDimensions(g, 64, 32);
        g->lpVtbl->SetAALevel(g, 1);
        EXPECT_EQ(g->lpVtbl->SetAmplitudeScale(g, scale), 0);
        VARIANT source{};
        source.vt = VT_BSTR;
        source.bstrVal = vm_bstr_alloc(U16(wav_).c_str());
        VARIANT handle{};
        EXPECT_EQ(g->lpVtbl->CreatePictureHandle(g, source, &handle), 0);
        // The source stays the caller's after the call, so its string is freed here.
        vm_variant_clear(&source);
        g->lpVtbl->Release(g);
        return TakePicture(static_cast<uint64_t>(handle.llVal)).pixels;
    };
    const std::vector<uint32_t> unscaled = draw(1.0f);
    // Two empty pictures would compare equal, so the reference has to hold pixels before the
    // comparisons mean anything.
    ASSERT_FALSE(unscaled.empty());
    EXPECT_EQ(draw(0.0f), unscaled);
    // Shows that the scale does change the picture; otherwise the match between 0 and 1 would
    // prove nothing.
    EXPECT_NE(draw(0.5f), unscaled);
}

TEST(Automation, BadCallsGetTheResultCodeOfTheirFault) {
    IGraphono* g = NewDisplay();
    ASSERT_NE(g, nullptr);
    VARIANT text{};
    text.vt = VT_BSTR;
    text.bstrVal = vm_bstr_alloc(u"not a number");
    VARIANT noTarget{};
    // Says that it refers to another VARIANT, but the pointer to it is null.
    noTarget.vt = VT_BYREF | VT_VARIANT;
    VARIANT object{};
    object.vt = VT_DISPATCH;
    // Borrowed without AddRef, so this VARIANT must not be cleared: that would release a reference
    // the test does not own.
    object.pdispVal = g;
    VARIANT huge{};
    huge.vt = VT_R8;
    // Fits a double but is far above the largest float, about 3.4e38.
    huge.dblVal = 1e300;
    // A method that converts its own VARIANT does not say which failed.
    constexpr uint32_t kUnset = 77;
    struct Case {
        const char* what;
        DISPID id;
        std::vector<VARIANT> arguments;
        HRESULT expected;
        // The index into the reversed argument array, not the parameter's position. For member 210
        // with {I4(5), text} the text is the first argument but stands at index 1.
        uint32_t argumentError = 0;
    };
    const Case cases[] = {
        {"no such member", 999, {I4(1)}, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", 204, {}, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 204, {I4(1), I4(2)}, DISP_E_BADPARAMCOUNT},
        {"a text that is no number", 204, {text}, DISP_E_TYPEMISMATCH, 0},
        {"the first of two arguments", 210, {I4(5), text}, DISP_E_TYPEMISMATCH, 1},
        {"a number beyond int32", 204, {I8(1ll << 40)}, DISP_E_OVERFLOW, 0},
        {"a float beyond float32", 218, {huge}, DISP_E_OVERFLOW, 0},
        {"an object for a number", 204, {object}, DISP_E_TYPEMISMATCH, 0},
        {"a colour that is no number",
         211,
         {I4(0), I4(0), I4(0), I4(0), I4(0), I4(0), text},
         DISP_E_TYPEMISMATCH,
         kUnset},
        {"a negative unsigned User", 216, {I4(-1)}, DISP_E_OVERFLOW, kUnset},
        {"an out argument not by reference", 203, {I4(0), text}, DISP_E_TYPEMISMATCH, 0},
        {"an out argument without its target", 203, {noTarget, text}, E_POINTER, 0},
        {"an object that is not a progress receiver", 215, {object}, DISP_E_TYPEMISMATCH, 0},
        {"a caption from a number", 212, {I4(123)}, S_OK},
        {"a channel handle as text", 222, {text}, DISP_E_TYPEMISMATCH, kUnset},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so a call that leaves the index alone is told apart from one
        // that reports index 0.
        uint32_t argumentError = kUnset;
        EXPECT_EQ(InvokeOn(g, c.id, c.arguments, &argumentError), c.expected) << c.what;
        // The index is compared only where an argument was at fault. Failure codes are negative,
        // which leaves out S_OK, and an unknown member or a wrong count is not the fault of a
        // single argument.
        if (c.expected < 0 && c.expected != DISP_E_MEMBERNOTFOUND &&
            c.expected != DISP_E_BADPARAMCOUNT) {
            EXPECT_EQ(argumentError, c.argumentError) << c.what;
        }
    }
    // Member 204 exists, as the cases above show, but only as a method: asking for it as a
    // property finds nothing.
    EXPECT_EQ(InvokeOn(g, 204, {I4(1)}, nullptr, DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(
        g->lpVtbl->Invoke(g, 204, &kNoIid, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
        E_INVALIDARG);
    // Through the slots: a colour that does not convert changes nothing and
    // says why; a null out VARIANT is refused.
    EXPECT_EQ(g->lpVtbl->SetColors(g, I4(0), I4(0), I4(0), I4(0), I4(0), I4(0), text),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(g->lpVtbl->SetUser(g, text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(g->lpVtbl->CreatePictureHandle(g, text, nullptr), E_POINTER);
    // Here the object stands in place of the source name, and it is refused by type before any
    // file is looked for.
    EXPECT_EQ(g->lpVtbl->CreatePicture(g, object, text), DISP_E_TYPEMISMATCH);

    // A plug-in that is not there, or no name at all, is not loaded.
    BSTR plugin = vm_bstr_alloc(u"/nonexistent/plugin.so");
    EXPECT_EQ(g->lpVtbl->LoadBASSFormatPlugin(g, plugin), 1);
    EXPECT_EQ(g->lpVtbl->LoadBASSFormatPlugin(g, nullptr), 1);
    vm_bstr_free(plugin);

    // GetIDsOfNames takes pointers to non-const text, hence the cast; the literal is only meant to
    // be read.
    OLECHAR* unknown[1] = {const_cast<OLECHAR*>(u"NoSuchMethod")};
    DISPID id = 0;
    EXPECT_EQ(g->lpVtbl->GetIDsOfNames(g, &kNoIid, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // -1 is DISPID_UNKNOWN, so the id is written even though the call fails.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(g->lpVtbl->GetIDsOfNames(g, &kNoIid, nullptr, 1, 0, &id), E_INVALIDARG);
    void* other = nullptr;
    EXPECT_EQ(g->lpVtbl->QueryInterface(g, &IID_IProgress, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(g->lpVtbl->QueryInterface(g, &IID_IGraphono, nullptr), E_POINTER);
    vm_variant_clear(&text);
    // A count of 0 also shows that none of the refused calls kept a reference, not even those that
    // were given `g` itself as an argument.
    EXPECT_EQ(g->lpVtbl->Release(g), 0u);
}

TEST(Automation, NamedArgumentsGoToTheirParameters) {
    IGraphono* g = NewDisplay();
    // SetDimensions(Height := 40, Width := 80): the named ones say where
    // they go; unnamed ones take the positions from the first.
    VARIANT arguments[2] = {I4(40), I4(80)};
    // Entry i names the parameter that arguments[i] goes to: 40 to parameter 1, the height, and 80
    // to parameter 0, the width.
    DISPID named[2] = {1, 0};
    DISPPARAMS params{arguments, named, 2, 2};
    EXPECT_EQ(
        g->lpVtbl->Invoke(g, 210, &kNoIid, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
        S_OK);
    // Both values now claim parameter 0, which leaves parameter 1 without one, so the call is
    // refused.
    DISPID twice[2] = {0, 0};
    params.rgdispidNamedArgs = twice;
    EXPECT_EQ(
        g->lpVtbl->Invoke(g, 210, &kNoIid, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
        E_INVALIDARG);
    g->lpVtbl->Release(g);
}

// A client's receiver of progress and bitmaps, written as a host in C would:
// function tables and a reference count. It offers IProgress and
// IBitmapHandleCallback through QueryInterface.
struct Client;
// A COM interface pointer leads to a function table and nothing else. Each interface of the client
// therefore gets a part of its own, with the way back to the shared client next to it.
template <typename I>
struct Part {
    I iface;  // first, so the interface pointer is the part's
    Client* owner;
};

// Lives on the stack of a test, so Release only counts and never deletes. The count starts at 1
// for the test itself; whatever is above that is held by the library. Both interfaces share this
// count. The callbacks may run on the library's threads and write their results under `lock`.
struct Client {
    std::atomic<int> references{1};
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<double> percents;
    std::thread::id progressThread;
    bool delivered = false;
    VARIANT handle{};
    uint64_t user = 0;
    std::thread::id bitmapThread;
    // Starts as S_OK, so the S_FALSE that TakeDelivery expects can only come from the callback.
    HRESULT unloadDuringDelivery = S_OK;

    template <typename I>
    static Client* Of(I* self) {
        // The cast holds because `iface` is the first member of its Part, so both have the same
        // address. The type of the interface picks the right Part.
        return reinterpret_cast<Part<I>*>(self)->owner;
    }
    template <typename I>
    static HRESULT Query(I* self, const IID* iid, void** object) {
        Client* c = Of(self);
        // Only these two ids are answered; for others the out pointer is set to null, as COM asks,
        // and no reference is counted.
        if (std::memcmp(iid, &IID_IProgress, sizeof(IID)) == 0)
            *object = &c->progress.iface;
        else if (std::memcmp(iid, &IID_IBitmapHandleCallback, sizeof(IID)) == 0)
            *object = &c->bitmaps.iface;
        else
            return *object = nullptr, E_NOINTERFACE;
        ++c->references;
        return S_OK;
    }
    template <typename I>
    static uint32_t AddRef(I* self) {
        return static_cast<uint32_t>(++Of(self)->references);
    }
    template <typename I>
    static uint32_t Release(I* self) {
        return static_cast<uint32_t>(--Of(self)->references);
    }
    static HRESULT Progress(IProgress* self, double percent, uint64_t) {
        Client* c = Of(self);
        std::lock_guard<std::mutex> held(c->lock);
        c->percents.push_back(percent);
        // Keeps the thread of the latest report only; earlier reports may have come from another
        // one.
        c->progressThread = std::this_thread::get_id();
        return S_OK;
    }
    static HRESULT Handle(IBitmapHandleCallback* self, VARIANT handle, uint64_t user,
                          VARIANT* abort) {
        Client* c = Of(self);
        std::lock_guard<std::mutex> held(c->lock);
        c->handle = handle;
        c->user = user;
        c->bitmapThread = std::this_thread::get_id();
        // Asked from inside the callback, while the worker is still delivering, since that is when
        // the server must refuse to be unloaded.
        c->unloadDuringDelivery = DllCanUnloadNow();
        // A null `abort` leaves this false, so the waiting test would run into its timeout and
        // fail.
        c->delivered = abort != nullptr;
        c->arrived.notify_all();
        return S_OK;
    }

    // The four slots between Release and Progress are null, so the library has to call the
    // receiver directly through its own slot. The same goes for the table below.
    static inline const IProgressVtbl kProgress = {
        Query<IProgress>, AddRef<IProgress>, Release<IProgress>, nullptr, nullptr, nullptr,
        nullptr,          Progress};
    static inline const IBitmapHandleCallbackVtbl kBitmaps = {Query<IBitmapHandleCallback>,
                                                              AddRef<IBitmapHandleCallback>,
                                                              Release<IBitmapHandleCallback>,
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              Handle};

    // Each part points back at this client, so a Client must stay where it was made.
    Part<IProgress> progress{{&kProgress}, this};
    Part<IBitmapHandleCallback> bitmaps{{&kBitmaps}, this};
};

// The picture an asynchronous request delivered to `client` on a worker of
// the library, which kept the server loaded while it delivered. Once the
// worker is done, the picture object goes, and with it its references to the
// client; then the server may be unloaded.
vmtest::Picture TakeDelivery(Client& client) {
    EXPECT_NE(client.bitmapThread, std::this_thread::get_id());
    EXPECT_EQ(client.unloadDuringDelivery, S_FALSE);
    EXPECT_EQ(client.handle.vt, VT_I8);
    // `delivered` is set while the callback is still running, so the worker may hold its
    // references a little longer. This polls for about three seconds at least before giving up,
    // and the checks below then report which condition was not met.
    for (int i = 0; i < 3000 && (client.references != 1 || DllCanUnloadNow() != S_OK); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(client.references, 1);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    return TakePicture(static_cast<uint64_t>(client.handle.llVal));
}

TEST_F(AutomationTest, ClientInterfacesHearBackAndAreReleasedWithTheObject) {
    Client client;
    IGraphono* g = NewDisplay();
    g->lpVtbl->SetMode(g, 3);
    g->lpVtbl->SetDimensions(g, 64, 32);
    EXPECT_EQ(g->lpVtbl->SetProgress(g, &client.progress.iface), 0);
    EXPECT_EQ(g->lpVtbl->SetBitmapHandleCallback(g, &client.bitmaps.iface), 0);
    // One for the test and one for each of the two interfaces the object now holds.
    EXPECT_EQ(client.references, 3);
    EXPECT_EQ(g->lpVtbl->SetUser(g, I8(0x1234)), 0);

    VARIANT source{};
    source.vt = VT_BSTR;
    source.bstrVal = vm_bstr_alloc(U16(wav_).c_str());
    VARIANT handle{};
    ASSERT_EQ(g->lpVtbl->CreatePictureHandle(g, source, &handle), 0);
    // A synchronous request reports its progress on the thread that made the call.
    EXPECT_EQ(client.progressThread, std::this_thread::get_id());
    ASSERT_FALSE(client.percents.empty());
    EXPECT_EQ(client.percents.back(), 100.0);
    TakePicture(static_cast<uint64_t>(handle.llVal));

    // Asynchronous, with the interface as the only receiver.
    EXPECT_EQ(g->lpVtbl->SetAsync(g, 1), 0);
    ASSERT_EQ(g->lpVtbl->CreatePictureHandle(g, source, &handle), 0);
    EXPECT_EQ(handle.vt, VT_I8);
    // `handle` still held the result of the synchronous call, so the 0 was written by this one;
    // the picture itself comes through the callback.
    EXPECT_EQ(handle.llVal, 0);
    // The worker may still be busy with the request, so it cannot depend on the caller's string.
    vm_variant_clear(&source);
    // The worker holds its own reference: the client may let go at once.
    EXPECT_EQ(g->lpVtbl->Release(g), 0u);
    {
        std::unique_lock<std::mutex> held(client.lock);
        // The predicate covers a delivery that came before the wait as well as a spurious wake-up.
        // The block ends the lock before TakeDelivery goes on to wait for the worker.
        ASSERT_TRUE(client.arrived.wait_for(held, std::chrono::seconds(30),
                                            [&] { return client.delivered; }));
    }
    EXPECT_EQ(client.user, 0x1234u);
    EXPECT_EQ(TakeDelivery(client).width, 64);
}

TEST_F(AutomationTest, AsynchronousSpectogramReachesTheClientInterfacesOnItsWorker) {
    Client client;
    auto* s = Create<ISpectogram>(CLSID_Spectogram, IID_ISpectogram);
    ASSERT_NE(s, nullptr);
    s->lpVtbl->SetDimensions(s, 64, 32);
    EXPECT_EQ(s->lpVtbl->SetProgressCallback(s, &client.progress.iface), 0);
    EXPECT_EQ(s->lpVtbl->SetBitmapHandleCallback(s, &client.bitmaps.iface), 0);
    // The spectrogram takes a negative User and extends its sign, so the client gets
    // 0xFFFFFFFFFFFFFFFE. Member 216 of the display refuses -1 as an overflow instead.
    EXPECT_EQ(s->lpVtbl->SetUser(s, I4(-2)), 0);
    EXPECT_EQ(s->lpVtbl->SetAsync(s, 1), 0);
    VARIANT source{};
    source.vt = VT_BSTR;
    source.bstrVal = vm_bstr_alloc(U16(wav_).c_str());
    VARIANT handle = I8(77);
    ASSERT_EQ(s->lpVtbl->CreateSpectogramHandle(s, source, &handle), 0);
    vm_variant_clear(&source);
    EXPECT_EQ(handle.vt, VT_I8);
    EXPECT_EQ(handle.llVal, 0);
    EXPECT_EQ(s->lpVtbl->Release(s), 0u);
    {
        std::unique_lock<std::mutex> held(client.lock);
        ASSERT_TRUE(client.arrived.wait_for(held, std::chrono::seconds(30),
                                            [&] { return client.delivered; }));
        // Reported by the library's threads: the request's worker and the
        // renderer's own.
        ASSERT_FALSE(client.percents.empty());
        // Reports from several threads must still arrive in rising order, ending at 100. The lock
        // is held here because those threads write the list.
        EXPECT_TRUE(std::is_sorted(client.percents.begin(), client.percents.end()));
        EXPECT_EQ(client.percents.back(), 100.0);
        EXPECT_NE(client.progressThread, std::this_thread::get_id());
    }
    EXPECT_EQ(client.user, static_cast<uint64_t>(-2));
    const vmtest::Picture picture = TakeDelivery(client);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 32);
}

TEST_F(AutomationTest, RequestsWithoutTheirReceiverStartNothing) {
    IGraphono* g = NewDisplay();
    VARIANT source{};
    source.vt = VT_BSTR;
    source.bstrVal = vm_bstr_alloc(U16(wav_).c_str());
    // A stale value that the refused call has to replace with a zero handle.
    VARIANT handle = I8(77);
    g->lpVtbl->SetMode(g, 3);
    g->lpVtbl->SetAsync(g, 1);
    EXPECT_EQ(g->lpVtbl->CreatePictureHandle(g, source, &handle), 8);
    EXPECT_EQ(handle.vt, VT_I8);
    EXPECT_EQ(handle.llVal, 0);
    vm_variant_clear(&source);

    // The three results follow the checks in turn: 7 without a receiver, 5 with a receiver but a
    // mode that has no real-time form, and 1 once both are right.
    EXPECT_EQ(g->lpVtbl->CreateRealTime(g, I4(1)), 7);
    Client client;
    g->lpVtbl->SetRealTimeCallback(g, &client.bitmaps.iface);
    g->lpVtbl->SetMode(g, 1);
    EXPECT_EQ(g->lpVtbl->CreateRealTime(g, I4(1)), 5);
    // A mode with a real-time form, whose display this build cannot run yet:
    // abandoned, not reported started.
    g->lpVtbl->SetMode(g, 3);
    EXPECT_EQ(g->lpVtbl->CreateRealTime(g, I4(1)), 1);
    g->lpVtbl->Release(g);
    // Releasing the object also gave back the reference taken by SetRealTimeCallback.
    EXPECT_EQ(client.references, 1);
}

TEST(Automation, ServerStaysLoadedWhileAnObjectLivesOrAFactoryIsLocked) {
    // The counts belong to the whole process, so this also fails if something made earlier is
    // still alive.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    IGraphono* g = NewDisplay();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    g->lpVtbl->AddRef(g);
    EXPECT_EQ(g->lpVtbl->Release(g), 1u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(g->lpVtbl->Release(g), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(&CLSID_Spectogram, &IID_IClassFactory,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->lpVtbl->LockServer(factory, 1), S_OK);
    factory->lpVtbl->Release(factory);
    // No object exists at this point; the lock alone keeps the server loaded.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    void* object = nullptr;
    // Any outer object that is not null asks for aggregation, so the address of a local will do.
    EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, &object, &IID_ISpectogram, &object),
              CLASS_E_NOAGGREGATION);
    // The factory belongs to the spectrogram class, whose objects do not offer the display's
    // interface.
    EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &IID_IGraphono, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->lpVtbl->LockServer(factory, 0), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // A pointer that is not null, to show that a failed call clears it. The id asked for next is
    // that of an interface, which names no class.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(&IID_IGraphono, &IID_IClassFactory, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(DllGetClassObject(nullptr, &IID_IClassFactory, &none), E_INVALIDARG);
}

TEST(Automation, RegistrationRoundTripsInTheUserAndTheSystemStore) {
    vmtest::TempDir dir;
    using vm::com::TRegistryScope;
    using vm::com::TRegistryStore;
    for (TRegistryScope scope : {TRegistryScope::User, TRegistryScope::System}) {
        const bool user = scope == TRegistryScope::User;
        SCOPED_TRACE(user ? "user" : "system");
        const std::string path = dir.file(user ? "u/store.ini" : "s/store.ini");
        // Points the server at a file in the test's folder for the length of one pass, so the real
        // stores of the machine are left alone.
        vmtest::ScopedEnv redirected(user ? "VM_COM_REGISTRY_USER" : "VM_COM_REGISTRY_SYSTEM",
                                     path.c_str());
        // Another server's entry, which must survive both.
        TRegistryStore other;
        other.Set("CLSID\\{00000000-1111-2222-3333-444444444444}", "", "someone else");
        other.Save(path);

        // The user store is reached through DllInstall with "user" in whatever letter case, the
        // system store through DllRegisterServer. Removal below uses the matching pair.
        EXPECT_EQ(user ? DllInstall(1, u"uSeR") : DllRegisterServer(), S_OK);
        const TRegistryStore written = TRegistryStore::Load(path);
        const std::string clsid = "CLSID\\{C5E81A37-6D29-4B40-9F7E-2D46A3B9E058}";
        EXPECT_EQ(written.Get(clsid, ""), "Graphono");
        const auto server = written.Get(clsid + "\\InprocServer32", "");
        ASSERT_TRUE(server.has_value());
        // Only the file name is compared, because the folder depends on where the library was
        // built.
        EXPECT_NE(server->find("libGraphono.so"), std::string::npos);
        EXPECT_EQ(written.Get(clsid + "\\InprocServer32", "threadingmodel"), "Apartment");
        EXPECT_EQ(written.Get(clsid + "\\ProgID", ""), "Graphono.CreateDisplay");
        EXPECT_EQ(written.Get(clsid + "\\TypeLib", ""), "{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A63}");
        EXPECT_EQ(written.Get("Graphono.Spectogram\\CLSID", ""),
                  "{4A0C7E19-D86B-4F35-B927-3E5D81A6C0F4}");
        EXPECT_EQ(written.Get("TypeLib\\{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A63}\\1.0", ""),
                  "Graphono creator");

        EXPECT_EQ(user ? DllInstall(0, u"USER") : DllUnregisterServer(), S_OK);
        // Loaded again from the file, since `written` is a copy from before the removal.
        const TRegistryStore removed = TRegistryStore::Load(path);
        EXPECT_FALSE(removed.Get(clsid, "").has_value());
        EXPECT_FALSE(removed.Get("Graphono.CreateDisplay", "").has_value());
        EXPECT_FALSE(
            removed.Get("TypeLib\\{3F6B2C1A-7E45-4D9B-A2C8-5E91D04B7A63}\\1.0", "").has_value());
        EXPECT_EQ(removed.Get("CLSID\\{00000000-1111-2222-3333-444444444444}", ""), "someone else");
    }
}

TEST(Automation, FailedRegistrationLeavesTheStoreAsItWas) {
    vmtest::TempDir dir;
    // A store this server cannot read is not overwritten.
    const std::string unreadable = dir.file("store.ini");
    // A line that is neither a section nor a key with a value.
    vmtest::WriteFile(unreadable, {'n', 'o', 't', '\n'});
    {
        vmtest::ScopedEnv redirected("VM_COM_REGISTRY_USER", unreadable.c_str());
        EXPECT_EQ(DllInstall(1, u"user"), SELFREG_E_CLASS);
    }
    EXPECT_EQ(vmtest::ReadFile(unreadable), (std::vector<uint8_t>{'n', 'o', 't', '\n'}));
    // A store that cannot be written (its folder is a file) is not made.
    const std::string inAFile = unreadable + "/store.ini";
    vmtest::ScopedEnv redirected("VM_COM_REGISTRY_SYSTEM", inAFile.c_str());
    // Without a command line, DllInstall works on the system store, which is why that variable is
    // the one redirected here.
    EXPECT_EQ(DllInstall(1, nullptr), SELFREG_E_CLASS);
    EXPECT_EQ(vmtest::ReadFile(unreadable), (std::vector<uint8_t>{'n', 'o', 't', '\n'}));
}

}  // namespace
