#include "handles.h"

#include <atomic>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vmaudio {
namespace {

struct Entry {
    ChannelPtr channel;  // none for plug-in modules and attachments
    AttachmentPtr attachment;
    Kind kind;
    std::string codec;  // kept here so the C text outlives the call that asked for it
};

struct Table {
    std::mutex mutex;
    std::unordered_map<uint32_t, Entry> entries;
    std::unordered_multimap<const Channel*, uint32_t> dependents;
    // Handles count up from a value that small numbers typed by a user (or a
    // test) do not reach, and skip 0 and anything still in use on wrap-around.
    uint32_t next = 0x00010000;
    // Counts the entries ever removed, under the lock; a thread's remembered
    // look-up (below) holds only while this is unchanged.
    std::atomic<uint64_t> removals{0};
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be freed during exit
    return *t;
}

thread_local int t_error = BASS_OK;

// The channel this thread found last. A reader asks for the same channel
// hundreds of thousands of times (once for every block of an hour-long
// spectrum), and the workers of one picture, each reading its own channel,
// would otherwise queue for the table's lock on every call. It is kept
// without a reference, so a freed channel is not kept alive by it.
struct RecentLookUp {
    uint32_t handle = 0;
    uint64_t removals = 0;
    Kind kind = Kind::Stream;
    std::weak_ptr<Channel> channel;
};
thread_local RecentLookUp t_recent;

ChannelPtr Find(uint32_t handle, std::optional<Kind> kind) {
    Table& t = table();
    const uint64_t removals = t.removals.load(std::memory_order_acquire);
    if (t_recent.handle == handle && t_recent.removals == removals &&
        (!kind || t_recent.kind == *kind)) {
        if (ChannelPtr channel = t_recent.channel.lock()) return channel;
    }
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || (kind && it->second.kind != *kind) || !it->second.channel)
        throw AudioError(BASS_ERROR_HANDLE);
    t_recent = {handle, t.removals.load(std::memory_order_relaxed), it->second.kind,
                it->second.channel};
    return it->second.channel;
}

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
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || it->second.kind != kind || !it->second.attachment)
        throw AudioError(BASS_ERROR_HANDLE);
    return it->second.attachment;
}

ChannelPtr LookUp(uint32_t handle) {
    return Find(handle, std::nullopt);
}

ChannelPtr LookUp(uint32_t handle, Kind kind) {
    return Find(handle, kind);
}

const char* CodecNameOf(uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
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
            t.removals.fetch_add(1, std::memory_order_release);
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
