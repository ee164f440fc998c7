#include "platform/Hooks.h"

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

namespace platform {

namespace {
// Static initialisation runs on the thread that starts the process.
const std::thread::id mainThread = std::this_thread::get_id();

TUiHooks defaultHooks;
std::atomic<TUiHooks*> current{&defaultHooks};

const char* KindName(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Error: return "error";
        case TMessageKind::Warning: return "warning";
        case TMessageKind::Information: return "information";
        case TMessageKind::Question: return "question";
    }
    return "";
}
}  // namespace

void TUiHooks::StopAllChecks() {}

void TUiHooks::ShowMessage(TMessageKind kind, const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "[%s] %s: %s\n", KindName(kind), caption.c_str(), text.c_str());
}

bool TUiHooks::Confirm(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "[question] %s: %s (answered No)\n", caption.c_str(), text.c_str());
    return false;
}

TBoxAnswer TUiHooks::AskMessage(TMessageKind kind, const std::string& caption, const std::string& text,
                                TBoxButtons buttons, int) {
    TBoxAnswer answer = TBoxAnswer::Cancel;
    switch (buttons) {
        case TBoxButtons::Ok: answer = TBoxAnswer::Ok; break;
        case TBoxButtons::YesNo: answer = TBoxAnswer::No; break;
        case TBoxButtons::AbortRetryIgnore: answer = TBoxAnswer::Abort; break;
        default: break;
    }
    std::fprintf(stderr, "[%s] %s: %s (answered %d)\n", KindName(kind), caption.c_str(), text.c_str(),
                 static_cast<int>(answer));
    return answer;
}

std::string TUiHooks::ChooseOpenFile(const TFileChoice&) { return {}; }
std::string TUiHooks::ChooseSaveFile(const TFileChoice&) { return {}; }
std::string TUiHooks::ChooseFolder(const TFileChoice&) { return {}; }

void TUiHooks::CloseMainWindow() {}

void TUiHooks::SetBusyCursor(bool) {}

TUiHooks& UiHooks() { return *current.load(); }

bool ChooseOpenFileInto(const TFileChoice& choice, std::string& fileName) {
    std::string chosen = UiHooks().ChooseOpenFile(choice);
    if (chosen.empty()) return false;
    fileName = std::move(chosen);
    return true;
}

namespace {
std::atomic<uint64_t> hooksGeneration{0};
}  // namespace

void SetUiHooks(TUiHooks* hooks) {
    current.store(hooks ? hooks : &defaultHooks);
    hooksGeneration.fetch_add(1);
}

uint64_t UiHooksGeneration() { return hooksGeneration.load(); }

bool IsMainThread() { return std::this_thread::get_id() == mainThread; }

long CurrentThreadId() { return static_cast<long>(::gettid()); }

void LowerThreadPriority() { LowerThreadPriority(CurrentThreadId()); }

void LowerThreadPriority(long threadId) {
    // Workers this many steps of niceness below the main thread get about a
    // tenth of the processor time of a busy thread of normal priority beside
    // them; while the main thread waits for events they have it all.
    constexpr int kSteps = 10;
    constexpr int kLowest = 19;
    // Linux gives every thread its own niceness: the thread's id names it
    // alone, and the process's id names the main thread.
    errno = 0;
    const int normal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (normal == -1 && errno != 0) return;
    const int lowered = std::min(normal + kSteps, kLowest);
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (now == -1 && errno != 0) return;
    if (now >= lowered) return;
    // Where it is refused the thread keeps its priority, which is no fault.
    [[maybe_unused]] const int refused = ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), lowered);
}

namespace {

// The system's scheduling attributes as far as their first version
// (48 bytes); the system reads and writes no more than the size given.
struct TSchedAttr {
    uint32_t size = sizeof(TSchedAttr);
    uint32_t policy = 0;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0;
    uint64_t deadline = 0;
    uint64_t period = 0;
};
static_assert(sizeof(TSchedAttr) == 48);

constexpr uint32_t kSchedOther = 0;
constexpr uint32_t kSchedBatch = 3;
// Shorter than the usual turn (1.5 to 3 ms, by the number of processors):
// the window's thread is picked before busy threads when it wakes.
constexpr uint64_t kPromptTurnNs = 1000000;

bool GetSchedAttr(TSchedAttr& attr) {
    attr = TSchedAttr{};
    return ::syscall(SYS_sched_getattr, 0, &attr, static_cast<unsigned>(sizeof attr), 0u) == 0;
}

// The calling thread's turns of the given length (0: the system's own),
// its policy and share of processor time as they are.
bool AskTurns(uint64_t nanoseconds) {
    TSchedAttr attr;
    if (!GetSchedAttr(attr)) return false;
    // Only the ordinary policies know turns of a length asked for.
    if (attr.policy != kSchedOther && attr.policy != kSchedBatch) return false;
    TSchedAttr wanted;
    wanted.policy = attr.policy;
    wanted.nice = attr.nice;  // unchanged: no larger share is asked
    wanted.runtime = nanoseconds;
    return ::syscall(SYS_sched_setattr, 0, &wanted, 0u) == 0;
}

}  // namespace

bool AskPromptTurns() { return AskTurns(kPromptTurnNs); }

bool AskUsualTurns() { return AskTurns(0); }

bool AskSteadyHeap() {
#if defined(__GLIBC__)
    // The heap keeps 8 MiB spare at its top, so that a thread grows it (or
    // gives memory back) only after that much has come or gone. 32 MiB is
    // where glibc's own sliding threshold for mapping a block stops; asking
    // for a pad fixes that threshold where it stands, so it is set there.
    constexpr int kPadBytes = 8 << 20;
    constexpr int kMappedFromBytes = 32 << 20;
    return mallopt(M_MMAP_THRESHOLD, kMappedFromBytes) == 1 && mallopt(M_TOP_PAD, kPadBytes) == 1;
#else
    return false;
#endif
}

bool ReadTurnLength(uint64_t& nanoseconds) {
    TSchedAttr attr;
    if (!GetSchedAttr(attr)) return false;
    nanoseconds = attr.runtime;
    return true;
}

}  // namespace platform
