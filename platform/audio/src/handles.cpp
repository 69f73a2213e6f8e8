#include "handles.h"

#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace vmaudio {
namespace {

// A lock that threads share for reading without touching each other's
// memory: each thread reads under one of several locks, on cache lines of
// their own, and a writer takes them all. A single shared lock would still
// make every reader write its count to the one line all readers use, and
// two workers looking their channels up hundreds of thousands of times each
// would pass that line back and forth between their processors.
class ReadMostlyMutex {
  public:
    void lock() {
        for (Stripe& s : stripes_) s.mutex.lock();
    }
    void unlock() {
        for (Stripe& s : stripes_) s.mutex.unlock();
    }
    void lock_shared() { stripes_[ThreadStripe()].mutex.lock_shared(); }
    void unlock_shared() { stripes_[ThreadStripe()].mutex.unlock_shared(); }

  private:
    static constexpr std::size_t kStripes = 8;
    struct alignas(64) Stripe {
        std::shared_mutex mutex;
    };

    // Threads take the stripes in turn, in the order they first read, so
    // the few threads of one picture read under different ones.
    static std::size_t ThreadStripe() {
        static std::atomic<std::size_t> next{0};
        thread_local const std::size_t stripe = next.fetch_add(1) % kStripes;
        return stripe;
    }

    std::array<Stripe, kStripes> stripes_;
};

struct Entry {
    ChannelPtr channel;  // none for plug-in modules and attachments
    AttachmentPtr attachment;
    Kind kind;
    std::string codec;  // kept here so the C text outlives the call that asked for it
};

struct Table {
    // Look-ups share it: a reader asks for its channel hundreds of thousands
    // of times (once for every block of an hour-long spectrum), and the
    // workers of one picture, each reading its own channel, would otherwise
    // queue behind each other on every call.
    ReadMostlyMutex mutex;
    std::unordered_map<uint32_t, Entry> entries;
    std::unordered_multimap<const Channel*, uint32_t> dependents;
    // Handles count up from a value that small numbers typed by a user (or a
    // test) do not reach, and skip 0 and anything still in use on wrap-around.
    uint32_t next = 0x00010000;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be freed during exit
    return *t;
}

thread_local int t_error = BASS_OK;

uint32_t Insert(Table& t, Entry entry) {
    uint32_t id;
    do {
        id = t.next++;
    } while (id == 0 || t.entries.count(id));
    t.entries.emplace(id, std::move(entry));
    return id;
}

}  // namespace

uint32_t AddHandle(ChannelPtr channel, Kind kind) {
    std::string codec = channel->CodecName();
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return Insert(t, Entry{std::move(channel), nullptr, kind, std::move(codec)});
}

uint32_t AddPluginHandle(void*) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return Insert(t, Entry{nullptr, nullptr, Kind::Plugin, "plugin"});
}

uint32_t AddAttachmentHandle(AttachmentPtr attachment, Kind kind) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return Insert(t, Entry{nullptr, std::move(attachment), kind, {}});
}

AttachmentPtr LookUpAttachment(uint32_t handle, Kind kind) {
    Table& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || it->second.kind != kind || !it->second.attachment)
        throw AudioError(BASS_ERROR_HANDLE);
    return it->second.attachment;
}

ChannelPtr LookUp(uint32_t handle) {
    Table& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || !it->second.channel) throw AudioError(BASS_ERROR_HANDLE);
    return it->second.channel;
}

ChannelPtr LookUp(uint32_t handle, Kind kind) {
    Table& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || it->second.kind != kind || !it->second.channel)
        throw AudioError(BASS_ERROR_HANDLE);
    return it->second.channel;
}

const char* CodecNameOf(uint32_t handle) {
    Table& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || !it->second.channel) return nullptr;
    return it->second.codec.c_str();
}

bool FreeHandle(uint32_t handle, Kind kind) {
    // Channels are destroyed and attachments closed after the lock is
    // released: closing a decoder or finishing a file can take a while and
    // must not hold up other threads' calls.
    std::vector<ChannelPtr> released;
    std::vector<AttachmentPtr> closing;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.entries.find(handle);
        if (it == t.entries.end() || it->second.kind != kind) return false;
        std::vector<uint32_t> pending{handle};
        while (!pending.empty()) {
            uint32_t h = pending.back();
            pending.pop_back();
            auto e = t.entries.find(h);
            if (e == t.entries.end()) continue;
            ChannelPtr ch = std::move(e->second.channel);
            if (e->second.attachment) closing.push_back(std::move(e->second.attachment));
            t.entries.erase(e);
            if (!ch) continue;
            ch->freed = true;
            auto [first, last] = t.dependents.equal_range(ch.get());
            for (auto d = first; d != last; ++d) pending.push_back(d->second);
            t.dependents.erase(ch.get());
            released.push_back(std::move(ch));
        }
    }
    for (const AttachmentPtr& attachment : closing) attachment->Close();
    return true;
}

void AddDependent(const Channel* parent, uint32_t child) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.dependents.emplace(parent, child);
}

void SetError(int code) { t_error = code; }
int LastError() { return t_error; }

}  // namespace vmaudio
