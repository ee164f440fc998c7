#include "checking/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "checking/ExceptionText.h"
#include "platform/Hooks.h"
#include "platform/Locks.h"
#include "platform/TestSeam.h"

namespace checking {

namespace {

using TCall = std::function<void()>;
using TClock = std::chrono::steady_clock;

// The main thread's work on handed calls in one go before it looks at its
// other events again.
constexpr auto kSlice = std::chrono::microseconds(1000);
// The calls of one lane in a row before the next lane's turn.
constexpr int kTurnCalls = 16;
// While calls keep coming, the main thread looks for more this long after it
// ran out of them, and the threads do not wake it meanwhile.
constexpr int kLookAgainMs = 1;

// One thread's calls.
struct TLane {
    platform::TMutex mutex;
    // Handed over: the calls from `next` on are not yet run. The main thread
    // only moves calls out; the lane's thread drops the run ones as it hands
    // the next over. So the main thread frees nothing the lane's thread
    // allocated: a free takes the lock of the memory the block came from,
    // which a lowered thread may hold while others run.
    std::vector<TCall> calls;
    size_t next = 0;
    // Run: destroyed by the thread that handed them over, which moves them
    // out and leaves the room. The room is the main thread's (it grows it)
    // and stays with the lane: were it freed by the lane's thread, that free
    // would take the lock of the main thread's memory, which a lowered
    // thread may then hold while the window waits for it.
    std::vector<TCall> spent;
    // The lane's thread only: its room for the run calls it destroys.
    std::vector<TCall> ending;
    // In the turns: it has calls waiting (a thread that hands a call over
    // to a lane that is not puts it there).
    bool listed = false;
    // Main thread only: calls run in the present turn.
    int turnCalls = 0;
    // Main thread only: calls run while the lane's thread held its lock,
    // put into `spent` when the main thread next has it.
    std::vector<TCall> spentLater;
};

// The lanes waiting for their turn, the next first. A ring: taking a turn
// and giving one allocate and free nothing (see TLane::calls).
class TTurns {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    void push_back(std::shared_ptr<TLane> lane) {
        Grow();
        ring_[(first_ + count_) % ring_.size()] = std::move(lane);
        ++count_;
    }
    void push_front(std::shared_ptr<TLane> lane) {
        Grow();
        first_ = (first_ + ring_.size() - 1) % ring_.size();
        ring_[first_] = std::move(lane);
        ++count_;
    }
    std::shared_ptr<TLane> pop_front() {
        std::shared_ptr<TLane> lane = std::move(ring_[first_]);
        first_ = (first_ + 1) % ring_.size();
        --count_;
        return lane;
    }

private:
    void Grow() {
        if (count_ < ring_.size()) return;
        std::vector<std::shared_ptr<TLane>> bigger(std::max<size_t>(32, ring_.size() * 2));
        for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(ring_[(first_ + i) % ring_.size()]);
        ring_.swap(bigger);
        first_ = 0;
    }
    std::vector<std::shared_ptr<TLane>> ring_;
    size_t first_ = 0;
    size_t count_ = 0;
};

// Whether the main thread will come to the turns without a further wake-up:
// not (idle), through an event on its way (posted), through its look after a
// moment (looking), or once a lane is let go (held: its last pass found the
// lock of every lane in the turns held by the lane's thread, which wakes it
// as it lets go).
enum class TPass { Idle, Posted, Looking, Held };

struct TScheduler {
    platform::TMutex mutex;
    TTurns turns;
    TPass pass = TPass::Idle;
    // How often a lane's thread has let go of its lane's lock: a pass that
    // found every lane held knows whether one was let go meanwhile.
    uint64_t lanesLetGo = 0;
    // Main thread only: the look after a moment is due.
    bool lookDue = false;
};

// Never destroyed: threads may hand calls over until the process ends.
TScheduler& Scheduler() {
    static auto* scheduler = new TScheduler;
    return *scheduler;
}

void RunPass();

// Main thread only: steps waiting for their locks (WhenFreeOnMainThread), in
// the order they were handed over.
struct TWaitingStep {
    TStepLock lock;
    std::function<void()> step;
};
std::vector<TWaitingStep>& WaitingSteps() {
    static auto* steps = new std::vector<TWaitingStep>;
    return *steps;
}
// Main thread only: the waiting steps are being tried (a step that runs an
// event loop leaves the later ones to the pass that runs it).
bool tryingSteps = false;

// Main thread: runs each waiting step whose lock is free now and for which
// no earlier step waits; the others wait on.
void TryWaitingSteps() {
    std::vector<TWaitingStep>& steps = WaitingSteps();
    if (tryingSteps || steps.empty()) return;
    tryingSteps = true;
    // The locks whose first waiting step stays: their later steps stay too.
    std::vector<const void*> held;
    size_t i = 0;
    while (i < steps.size()) {
        const TStepLock lock = steps[i].lock;
        if (std::find(held.begin(), held.end(), lock.lock) != held.end() || !lock.tryLock(lock.lock)) {
            held.push_back(lock.lock);
            ++i;
            continue;
        }
        std::function<void()> step = std::move(steps[i].step);
        steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i));
        try {
            step();
        } catch (...) {
            // Nobody waits for the step: its failure can only be told here.
            std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).c_str());
        }
        lock.letGo(lock.lock);
    }
    tryingSteps = false;
}

// The main thread's bell: a counter the threads add to and the main thread's
// event loop watches. Ringing it takes no lock the main thread shares (an
// event posted to the main thread locks its event queue, which the main
// thread takes at every turn of its loop; a thread kept from the processor
// while it holds that lock keeps the window waiting).
struct TBell {
    // Made once and kept open for the process: a thread may ring it as the
    // application goes.
    int fd = -1;
    // The application whose main thread watches it; none until its first pass.
    std::atomic<QCoreApplication*> app{nullptr};
};

TBell& Bell() {
    static auto* bell = [] {
        auto* made = new TBell;
        made->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return made;
    }();
    return *bell;
}

// A pass asked for that will not come (its application went): the next
// hand-over asks again.
void LetPassGo() {
    TScheduler& s = Scheduler();
    std::lock_guard lock(s.mutex);
    if (s.pass == TPass::Posted) s.pass = TPass::Idle;
}

// Main thread: the application's loop watches the bell from now on.
void HangBell(QCoreApplication* app) {
    TBell& bell = Bell();
    if (bell.fd < 0 || bell.app.load() == app) return;
    auto* notifier = new QSocketNotifier(bell.fd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        eventfd_t rung;
        (void)::eventfd_read(Bell().fd, &rung);
        RunPass();
    });
    // As the application goes, a pass it was rung for will not come: the
    // next hand-over rings again (for an application that may follow).
    QObject::connect(notifier, &QObject::destroyed, [] {
        Bell().app = nullptr;
        LetPassGo();
    });
    bell.app = app;
}

// Has the main thread run a pass: the bell when its loop watches it, else an
// event (whose pass hangs the bell). An event that is dropped unrun (its
// application went) lets the next hand-over send another.
void SendPass(QCoreApplication* app) {
    TBell& bell = Bell();
    if (bell.app.load() == app && ::eventfd_write(bell.fd, 1) == 0) return;
    struct TTicket {
        bool ran = false;
        ~TTicket() {
            if (!ran) LetPassGo();
        }
    };
    auto ticket = std::make_shared<TTicket>();
    QMetaObject::invokeMethod(
        app,
        [ticket] {
            ticket->ran = true;
            RunPass();
        },
        Qt::QueuedConnection);
}

// The lane's thread, right after it let go of its lane's lock: `enlist`
// joins the turns, and the main thread is woken when it would not come to
// them by itself: it waits for a lane to be let go, or it is idle and a call
// was `handed` over, or (`hurry`) it would only come after a moment.
void LaneLetGo(QCoreApplication* app, const std::shared_ptr<TLane>* enlist, bool handed, bool hurry) {
    TScheduler& s = Scheduler();
    bool send = false;
    {
        std::lock_guard lock(s.mutex);
        ++s.lanesLetGo;
        if (enlist) s.turns.push_back(*enlist);
        if (s.pass == TPass::Held || (handed && s.pass == TPass::Idle) ||
            (hurry && s.pass == TPass::Looking && !s.turns.empty())) {
            s.pass = TPass::Posted;
            send = true;
        }
    }
    if (send) SendPass(app);
}

// The lane's thread, holding the lane's lock: the run calls into its own
// room, to be destroyed after the lock (ending.clear()).
void TakeSpent(TLane& lane) {
    lane.ending.insert(lane.ending.end(), std::make_move_iterator(lane.spent.begin()),
                       std::make_move_iterator(lane.spent.end()));
    lane.spent.clear();
}

// The calling thread's lane. A thread that ends does not leave its last calls
// for the main thread's next look, and its spent calls go with it.
struct TLaneHolder {
    std::shared_ptr<TLane> lane = std::make_shared<TLane>();
    ~TLaneHolder() {
        {
            std::lock_guard lock(lane->mutex);
            TakeSpent(*lane);
        }
        lane->ending = {};
        if (QCoreApplication* app = QCoreApplication::instance()) LaneLetGo(app, nullptr, false, true);
    }
};

thread_local uint64_t handedByThisThread = 0;

const std::shared_ptr<TLane>& OwnLane() {
    thread_local TLaneHolder holder;
    return holder.lane;
}

void RunGuarded(TCall& call) {
    try {
        call();
    } catch (...) {
        // Nobody waits for the call: its failure can only be told here.
        std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).c_str());
    }
}

// Off the main thread: the call joins the thread's lane, and the main thread
// is woken when it would not come to the lane by itself (or, hurried, when
// it would only come after a moment).
void Enqueue(QCoreApplication* app, TCall call, bool hurry) {
    const std::shared_ptr<TLane>& lane = OwnLane();
    ++handedByThisThread;
    bool enlist;
    {
        std::lock_guard lock(lane->mutex);
        if (lane->next == lane->calls.size()) {
            lane->calls.clear();
            lane->next = 0;
        } else if (lane->next >= kTurnCalls && lane->next * 2 >= lane->calls.size()) {
            lane->calls.erase(lane->calls.begin(), lane->calls.begin() + static_cast<std::ptrdiff_t>(lane->next));
            lane->next = 0;
        }
        lane->calls.push_back(std::move(call));
        enlist = !lane->listed;
        lane->listed = true;
        TakeSpent(*lane);
        if (const auto seam = platform::InstalledTestSeam(); seam && seam->LaneHeld) seam->LaneHeld();
    }
    LaneLetGo(app, enlist ? &lane : nullptr, true, hurry);
    // The run calls go here, on the thread whose memory they are.
    lane->ending.clear();
}

// The main thread looks for calls, and tries the waiting steps' locks,
// again after a moment.
void LookAgain() {
    TScheduler& s = Scheduler();
    if (s.lookDue) return;
    s.lookDue = true;
    QTimer::singleShot(kLookAgainMs, Qt::PreciseTimer, QCoreApplication::instance(), [] {
        TScheduler& s = Scheduler();
        s.lookDue = false;
        if (WaitingSteps().empty()) {
            std::lock_guard lock(s.mutex);
            if (s.pass != TPass::Looking) return;
        }
        RunPass();
    });
}

// Main thread: runs the waiting steps whose locks are free, then handed
// calls, the lanes in turns, until none is left or the slice is used up;
// then comes back after other events, or looks again after a moment (also
// while steps wait). When it found every lane held, it comes back once a
// lane is let go, not at once: a lowered thread holding its lane waits for a
// processor, and the window's thread going round its loop meanwhile would
// only take processor time from it. A call that runs an event loop may run
// passes within it.
void RunPass() {
    TScheduler& s = Scheduler();
    HangBell(QCoreApplication::instance());
    TryWaitingSteps();
    uint64_t letGoBefore;
    {
        std::lock_guard lock(s.mutex);
        s.pass = TPass::Idle;
        letGoBefore = s.lanesLetGo;
    }
    const TClock::time_point end = TClock::now() + kSlice;
    int ran = 0;
    // Lanes found held one after another: every lane in the turns once
    // there are more of them than the other lanes.
    size_t passedOver = 0;
    bool allHeld = false;
    for (;;) {
        std::shared_ptr<TLane> lane;
        size_t waiting = 0;
        {
            std::lock_guard lock(s.mutex);
            if (s.turns.empty()) break;
            lane = s.turns.pop_front();
            waiting = s.turns.size();
        }
        TCall call;
        bool more = false;
        {
            // A lane whose thread is handing a call over (and may have lost
            // the processor meanwhile) waits for its next turn: the window
            // does not wait for the thread. When every lane is so, the pass
            // ends, and the next comes when a lane is let go.
            std::unique_lock lock(lane->mutex, std::try_to_lock);
            if (!lock) {
                std::lock_guard schedulerLock(s.mutex);
                s.turns.push_back(std::move(lane));
                if (++passedOver > waiting) {
                    allHeld = true;
                    break;
                }
                continue;
            }
            passedOver = 0;
            for (TCall& spent : lane->spentLater) lane->spent.push_back(std::move(spent));
            lane->spentLater.clear();
            if (lane->next == lane->calls.size()) {
                lane->listed = false;
                continue;
            }
            call = std::move(lane->calls[lane->next++]);
            more = lane->next < lane->calls.size();
            lane->listed = more;
        }
        // The lane's later calls stay within reach of an event loop the call may run.
        if (more) {
            std::lock_guard lock(s.mutex);
            if (++lane->turnCalls < kTurnCalls) {
                s.turns.push_front(lane);
            } else {
                lane->turnCalls = 0;
                s.turns.push_back(lane);
            }
        } else {
            lane->turnCalls = 0;
        }
        RunGuarded(call);
        ++ran;
        {
            std::unique_lock lock(lane->mutex, std::try_to_lock);
            (lock ? lane->spent : lane->spentLater).push_back(std::move(call));
        }
        if (TClock::now() >= end) break;
    }
    bool send = false;
    bool look = false;
    {
        std::lock_guard lock(s.mutex);
        // (Held here was left by a pass that a call of this one ran: this
        // pass has gone on since, and decides afresh.)
        if (s.pass == TPass::Idle || s.pass == TPass::Held) {
            if (allHeld && s.lanesLetGo == letGoBefore) {
                // Each of them wakes the main thread as it lets go (LaneLetGo).
                s.pass = TPass::Held;
            } else if (!s.turns.empty()) {
                s.pass = TPass::Posted;
                send = true;
            } else if (ran > 0) {
                s.pass = TPass::Looking;
                look = true;
            } else {
                s.pass = TPass::Idle;
            }
        }
    }
    if (send) SendPass(QCoreApplication::instance());
    if (look || !WaitingSteps().empty()) LookAgain();
}

bool OnMainThread(QCoreApplication* app) { return QThread::currentThread() == app->thread(); }

// The main thread, about to look for calls after a moment, comes at once.
void HurryLanes(QCoreApplication* app) {
    TScheduler& s = Scheduler();
    {
        std::lock_guard lock(s.mutex);
        if (s.pass != TPass::Looking || s.turns.empty()) return;
        s.pass = TPass::Posted;
    }
    SendPass(app);
}

}  // namespace

bool StepWaitsFor(const void* lock) {
    const std::vector<TWaitingStep>& steps = WaitingSteps();
    return std::any_of(steps.begin(), steps.end(), [lock](const TWaitingStep& w) { return w.lock.lock == lock; });
}

void WhenFreeOnMainThread(TStepLock lock, std::function<void()> step) {
    QCoreApplication* app = QCoreApplication::instance();
    const bool onMain = app != nullptr && OnMainThread(app);
    if (onMain && (StepWaitsFor(lock.lock) || !lock.tryLock(lock.lock))) {
        WaitingSteps().push_back({lock, std::move(step)});
        LookAgain();
        return;
    }
    if (!onMain) lock.take(lock.lock);
    struct TLetGo {
        const TStepLock& lock;
        ~TLetGo() { lock.letGo(lock.lock); }
    } letGo{lock};
    step();
}

void SetUpTheWindowsThread() {
    platform::AskPromptTurns();
    platform::AskSteadyHeap();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void Synchronize(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) throw std::logic_error("Synchronize needs an application object");
    if (OnMainThread(app)) {
        call();
        return;
    }
    struct TWait {
        platform::TMutex mutex;
        std::condition_variable_any ran;
        bool done = false;
        std::exception_ptr failure;
    } wait;
    Enqueue(
        app,
        [&call, &wait] {
            std::exception_ptr failure;
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            // Told while the lock is held: the waiter cannot leave (and take
            // `wait` with it) before this call lets go of it.
            std::lock_guard lock(wait.mutex);
            wait.failure = failure;
            wait.done = true;
            wait.ran.notify_one();
        },
        true);
    std::unique_lock lock(wait.mutex);
    wait.ran.wait(lock, [&wait] { return wait.done; });
    if (wait.failure) std::rethrow_exception(wait.failure);
}

bool Post(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    if (OnMainThread(app)) {
        RunGuarded(call);
        return true;
    }
    Enqueue(app, std::move(call), false);
    return true;
}

void HurryHandedCalls() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || OnMainThread(app)) return;
    HurryLanes(app);
}

uint64_t CallsHandedByThisThread() { return handedByThisThread; }

void RunHandedCalls() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !OnMainThread(app) || !HandedCallsWaiting()) return;
    RunPass();
}

bool HandedCallsWaiting() {
    TScheduler& s = Scheduler();
    std::lock_guard lock(s.mutex);
    return !s.turns.empty();
}

TMainThreadQueue::TMainThreadQueue(std::function<void(std::exception_ptr)> onFailure)
    : onFailure_(onFailure ? std::make_shared<const std::function<void(std::exception_ptr)>>(std::move(onFailure))
                           : nullptr) {}

bool TMainThreadQueue::Hand(std::function<void()> call) {
    if (!onFailure_) return Post(std::move(call));
    return Post([call = std::move(call), onFailure = onFailure_] {
        try {
            call();
        } catch (...) {
            // Nobody waits for the call: its owner is told, or else the
            // standard error output.
            const std::exception_ptr failure = std::current_exception();
            try {
                (*onFailure)(failure);
            } catch (...) {
                std::fprintf(stderr, "%s\n", ExceptionText(failure).c_str());
            }
        }
    });
}

}  // namespace checking
