#include "platform/files/temporary_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vm::files {
namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 64;
constexpr size_t kNameBytes = 64;

enum SlotState : int { Free, Claimed, Live };

// The handler reads only live slots, whose fields do not change while live;
// the state is a lock-free atomic, so reading it is safe inside a handler.
struct Slot {
    std::atomic<int> state{Free};
    int folderFd = -1;
    char name[kNameBytes] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot slots[kSlots];

std::mutex installing;
int liveCount = 0;
struct sigaction previous[kSignals.size()];
bool installed[kSignals.size()] = {};

void RemoveLiveTemporaries(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load() == Live) unlinkat(slot.folderFd, slot.name, 0);
    // Back to the default action, raised again: it is held back until this
    // handler returns, and then ends the process with the signal's status.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    errno = savedErrno;
}

// Only signals left at their default action get the handler: a program that
// ignores a signal, or handles it itself, keeps doing so.
void InstallHandlers() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
        if ((previous[i].sa_flags & SA_SIGINFO) || previous[i].sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveLiveTemporaries;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

// Once nothing is being written the handlers go again, unless someone has
// replaced them since; so a library holding this code can be unloaded.
void RemoveHandlers() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (!installed[i]) continue;
        installed[i] = false;
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == RemoveLiveTemporaries)
            sigaction(kSignals[i], &previous[i], nullptr);
    }
}

class HeldSignals {
  public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kSignals) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t before_;
};

int Claim(int folderFd, const char* name) {
    if (std::strlen(name) >= kNameBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Claimed)) continue;
        slots[i].folderFd = folderFd;
        std::strcpy(slots[i].name, name);
        return i;
    }
    return -1;
}

}  // namespace

int CreateRegistered(int folderFd, const char* name, int flags, int& slot) {
    slot = -1;
    {
        const std::lock_guard lock(installing);
        if (liveCount++ == 0) InstallHandlers();
    }
    int fd;
    {
        const HeldSignals held;
        fd = openat(folderFd, name, flags, 0666);
        if (fd >= 0) {
            slot = Claim(folderFd, name);
            if (slot >= 0) slots[slot].state.store(Live);
        }
    }
    if (slot < 0) {
        const int savedErrno = errno;
        const std::lock_guard lock(installing);
        if (--liveCount == 0) RemoveHandlers();
        errno = savedErrno;
    }
    return fd;
}

void Unregister(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    slots[slot].state.store(Free);
    const std::lock_guard lock(installing);
    if (--liveCount == 0) RemoveHandlers();
}

}  // namespace vm::files
