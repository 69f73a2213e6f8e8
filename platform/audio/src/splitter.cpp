// Splitters: streams of chosen channels of a source, several of which can
// read one source and each receive all of its data.
//
// All splitters of one source share a hub that decodes the source once and
// keeps the frames that the slowest splitter still needs. A splitter asking
// for frames the hub does not hold yet makes the hub read on from the
// source. The hub never holds more than a bounded window, so a splitter
// left far behind loses data rather than making memory grow without end.
#include "splitter.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>

#include "factories.h"

namespace vmaudio {
namespace {

// How far (in seconds of the source) one splitter may run ahead of another
// before the laggard skips ahead; a single larger request widens the window.
constexpr uint32_t kWindowSeconds = 2;
// Frames a splitter moves in one step.
constexpr size_t kStepFrames = 1 << 14;

// Where one splitter stands in its hub.
struct Cursor {
    const Channel* owner;  // the splitter, for its freed flag
    int64_t next;          // the source frame it delivers next
    bool ended = false;    // it has delivered the source's last frame
};

// Picks the mapped channels out of interleaved source frames.
void CopyChannels(const float* src, uint32_t srcChannels, const std::vector<int>& map, float* out,
                  size_t frames) {
    const size_t outChannels = map.size();
    if (outChannels == 1) {
        const float* s = src + map[0];
        for (size_t i = 0; i < frames; ++i) out[i] = s[i * srcChannels];
        return;
    }
    for (size_t i = 0; i < frames; ++i, src += srcChannels, out += outChannels)
        for (size_t c = 0; c < outChannels; ++c) out[c] = src[map[c]];
}

class Hub {
  public:
    explicit Hub(ChannelPtr source)
        : source_(std::move(source)),
          channels_(source_->format().channels),
          windowFrames_(size_t(source_->format().rate) * kWindowSeconds) {}

    const ChannelPtr& source() const { return source_; }

    // Registers a splitter starting at the source's present position.
    std::list<Cursor>::iterator Attach(const Channel* owner, int64_t& start) {
        std::lock_guard lock(mutex_);
        {
            std::lock_guard sourceLock(source_->mutex);
            Follow();
        }
        start = end_;
        return cursors_.insert(cursors_.end(), Cursor{owner, end_});
    }

    void Detach(std::list<Cursor>::iterator cursor) {
        std::lock_guard lock(mutex_);
        cursors_.erase(cursor);
        Trim(first_);
    }

    // Copies up to `frames` frames of the mapped channels; fewer only when
    // the source has ended. Works in steps, so that a lone splitter moves
    // each block through a cache-sized buffer.
    size_t Deliver(Cursor& cursor, const std::vector<int>& map, bool identity, float* out,
                   size_t frames) {
        std::lock_guard lock(mutex_);
        windowFrames_ = std::max(windowFrames_, frames);
        size_t done = 0;
        while (done < frames && !cursor.ended) {
            const size_t step = std::min(frames - done, kStepFrames);
            {
                std::lock_guard sourceLock(source_->mutex);
                Follow();
                const int64_t want = std::max(cursor.next, first_) + int64_t(step);
                if (want > end_ && !sourceEnded_) Fill(want);
            }
            // A splitter left behind the window continues where the data does.
            cursor.next = std::max(cursor.next, first_);
            const size_t n = size_t(std::min<int64_t>(int64_t(step), end_ - cursor.next));
            if (n > 0) {
                const float* src = At(cursor.next);
                float* to = out + done * map.size();
                if (identity)
                    std::memcpy(to, src, n * channels_ * sizeof(float));
                else
                    CopyChannels(src, channels_, map, to, n);
            }
            cursor.next += int64_t(n);
            done += n;
            if (sourceEnded_ && cursor.next == end_) cursor.ended = true;
            Trim(first_);
            if (n < step) break;
        }
        return done;
    }

    bool More(const Cursor& cursor) {
        std::lock_guard lock(mutex_);
        if (cursor.ended) return false;
        std::lock_guard sourceLock(source_->mutex);
        Follow();
        if (cursor.next < end_) return true;
        return !sourceEnded_ && source_->Active();
    }

  private:
    // Called with the source locked. When someone else moved the source
    // (a seek, or a direct read) the buffered frames no longer lead up to its
    // position: drop them, and let every splitter still running go on from
    // where the source now stands.
    void Follow() {
        if (source_->freed) {
            sourceEnded_ = true;
            return;
        }
        const int64_t position = source_->PositionFrames();
        if (position == end_) return;
        first_ = end_ = position;
        head_ = 0;
        sourceEnded_ = false;
        for (Cursor& c : cursors_)
            if (!c.ended) c.next = position;
    }

    // Called with the source locked: reads on until the hub holds frame
    // `want - 1`, or the source ends. Then drops what fell out of the window
    // (measured from what the source gave, not from what was asked for).
    void Fill(int64_t want) {
        const size_t count = size_t(want - end_);
        const size_t held = size_t(end_ - first_);
        if (head_ + held + count > buffer_.size() / channels_) {
            if (held > 0)
                std::memmove(buffer_.data(), At(first_), held * channels_ * sizeof(float));
            head_ = 0;
            if (held + count > buffer_.size() / channels_)
                buffer_.resize((held + count) * channels_);
        }
        const size_t got = source_->Read(buffer_.data() + (head_ + held) * channels_, count);
        end_ += int64_t(got);
        if (got < count || !source_->Active()) sourceEnded_ = true;
        Trim(end_ - int64_t(windowFrames_));
    }

    // Drops the frames before the slowest running splitter, and at least
    // those before `atLeast`.
    void Trim(int64_t atLeast) {
        int64_t keep = end_;
        for (const Cursor& c : cursors_)
            if (!c.ended && !c.owner->freed) keep = std::min(keep, c.next);
        keep = std::clamp(std::max(keep, atLeast), first_, end_);
        head_ += size_t(keep - first_);
        first_ = keep;
        if (first_ == end_) head_ = 0;
    }

    const float* At(int64_t frame) const {
        return buffer_.data() + (head_ + size_t(frame - first_)) * channels_;
    }

    std::mutex mutex_;
    const ChannelPtr source_;
    const uint32_t channels_;
    size_t windowFrames_;
    std::list<Cursor> cursors_;
    // Source frames [first_, end_) lie in buffer_ from frame index head_;
    // end_ is where the source stood after the hub last read it.
    std::vector<float> buffer_;
    size_t head_ = 0;
    int64_t first_ = 0;
    int64_t end_ = 0;
    bool sourceEnded_ = false;  // end_ is the source's last frame
};

// One hub per source, shared by all its splitters and gone with the last.
std::shared_ptr<Hub> HubOf(const ChannelPtr& source) {
    static std::mutex mutex;
    static std::map<const Channel*, std::weak_ptr<Hub>> hubs;
    std::lock_guard lock(mutex);
    std::erase_if(hubs, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<Hub>& slot = hubs[source.get()];
    std::shared_ptr<Hub> hub = slot.lock();
    if (!hub) {
        hub = std::make_shared<Hub>(source);
        slot = hub;
    }
    return hub;
}

class Splitter final : public Channel {
  public:
    Splitter(std::shared_ptr<Hub> hub, uint32_t flags, std::vector<int> map)
        : Channel(Format{hub->source()->format().rate, uint32_t(map.size())}, flags),
          hub_(std::move(hub)),
          map_(std::move(map)),
          identity_(IsIdentity(map_, hub_->source()->format().channels)),
          cursor_(hub_->Attach(this, start_)) {}

    ~Splitter() override { hub_->Detach(cursor_); }

    size_t Read(float* out, size_t frames) override {
        const size_t n = hub_->Deliver(*cursor_, map_, identity_, out, frames);
        delivered_ += int64_t(n);
        return n;
    }

    int64_t LengthFrames() override {
        const ChannelPtr& source = hub_->source();
        std::lock_guard lock(source->mutex);
        const int64_t length = source->LengthFrames();
        return length < 0 ? -1 : std::max<int64_t>(0, length - start_);
    }

    int64_t PositionFrames() override { return delivered_; }
    void Seek(int64_t) override { throw AudioError(BASS_ERROR_NOTAVAIL, "a splitter cannot seek"); }
    bool Active() override { return hub_->More(*cursor_); }
    std::string CodecName() const override { return "splitter"; }

    const Channel* source() const { return hub_->source().get(); }

  private:
    static bool IsIdentity(const std::vector<int>& map, uint32_t sourceChannels) {
        if (map.size() != sourceChannels) return false;
        for (size_t c = 0; c < map.size(); ++c)
            if (map[c] != int(c)) return false;
        return true;
    }

    const std::shared_ptr<Hub> hub_;
    const std::vector<int> map_;
    const bool identity_;
    int64_t start_ = 0;
    const std::list<Cursor>::iterator cursor_;
    int64_t delivered_ = 0;
};

}  // namespace

ChannelPtr CreateSplitter(const ChannelPtr& source, uint32_t flags, std::vector<int> map) {
    if (!source || source->freed) throw AudioError(BASS_ERROR_HANDLE, "the source has been freed");
    if (map.empty()) throw AudioError(BASS_ERROR_ILLPARAM, "a splitter needs at least one channel");
    for (int c : map)
        if (c < 0 || uint32_t(c) >= source->format().channels)
            throw AudioError(BASS_ERROR_ILLPARAM, "the source has no such channel");
    return std::make_shared<Splitter>(HubOf(source), flags, std::move(map));
}

const Channel* SplitterSource(const Channel& channel) {
    const auto* splitter = dynamic_cast<const Splitter*>(&channel);
    return splitter ? splitter->source() : nullptr;
}

}  // namespace vmaudio
