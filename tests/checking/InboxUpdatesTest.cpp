// The shared inbox changes behind the worker's callbacks, and the blocking
// call into the main thread.
#include "checking/InboxUpdates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CheckHarness.h"
#include "checking/MainThreadHooks.h"
#include "checking/ExceptionText.h"
#include "checking/Synchronize.h"
#include "filtering/InboxFile.h"
#include "platform/Hooks.h"
#include "platform/TestSeam.h"

using filtering::MessageKindComplaintSent;
using filtering::MessageKindSpam;
using filtering::MessageStatusKilled;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::TManyRecordsDataFileHeader;

using checking::EInboxPosition;
using checking::TFolderCounters;
using checking::TInboxUpdates;

TEST(Synchronize, RunsOnTheMainThreadAndCarriesAnExceptionBack) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> caught{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        checking::Synchronize([&] { onMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        try {
            checking::Synchronize([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "from the main thread";
        }
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(caught);
    // On the main thread itself the call runs at once.
    int ran = 0;
    checking::Synchronize([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

// Calls handed to the queue run on the main thread in order, every one of
// them before a Synchronize call the worker makes after them, also when the
// main thread comes late; a call that fails does not keep the next ones
// from running.
TEST(MainThreadQueue, KeepsTheOrderAlsoWithSynchronize) {
    checking::TMainThreadQueue queue;
    std::vector<int> order;  // only touched on the main thread
    std::atomic<bool> allOnMain{true};
    std::atomic<bool> done{false};
    std::atomic<int> synchronizedAfter{-1};
    std::thread worker([&] {
        auto note = [&](int n) {
            return [&, n] {
                allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
                order.push_back(n);
                if (n == 2) throw std::runtime_error("call 2 fails");
            };
        };
        for (int n = 0; n < 100; ++n) EXPECT_TRUE(queue.Hand(note(n)));
        checking::Synchronize([&] { synchronizedAfter = static_cast<int>(order.size()); });
        for (int n = 100; n < 200; ++n) EXPECT_TRUE(queue.Hand(note(n)));
        checking::Synchronize([] {});
        done = true;
    });
    // The main thread comes late: the worker has handed its first calls over by then.
    QThread::msleep(100);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(synchronizedAfter, 100);
    ASSERT_EQ(order.size(), 200u);
    for (int n = 0; n < 200; ++n) EXPECT_EQ(order[static_cast<size_t>(n)], n);
    // On the main thread itself a call runs at once, after those still waiting.
    int ran = 0;
    EXPECT_TRUE(queue.Hand([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

// Calls handed over while the main thread is part way through the earlier
// ones run once each, in order.
TEST(MainThreadQueue, KeepsTheOrderWhileCallsComeAsEarlierOnesRun) {
    constexpr int kCalls = 3000;
    checking::TMainThreadQueue queue;
    std::vector<int> order;  // only touched on the main thread
    std::atomic<int> ran{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int n = 0; n < kCalls; ++n) {
            EXPECT_TRUE(queue.Hand([&, n] {
                order.push_back(n);
                ++ran;
                // Slower than the handing: the main thread stays behind.
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                while (std::chrono::steady_clock::now() < until) {
                }
            }));
            // Now and then the worker waits until the main thread is part way.
            if (n % 100 == 99)
                while (ran.load() < n - 50) std::this_thread::yield();
        }
        done = true;
    });
    // A hang's bound: calls lost would leave the loop waiting.
    const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((!done || ran.load() < kCalls) && std::chrono::steady_clock::now() < hang)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(done.load());
    worker.join();
    ASSERT_EQ(order.size(), static_cast<size_t>(kCalls));
    for (int n = 0; n < kCalls; ++n) ASSERT_EQ(order[static_cast<size_t>(n)], n);
}

// What a handed call raises goes to the queue's owner on the main thread,
// whatever it is.
TEST(MainThreadQueue, AFailedCallIsToldToItsOwner) {
    std::vector<std::string> told;  // only touched on the main thread
    bool toldOnMain = true;
    checking::TMainThreadQueue queue([&](std::exception_ptr failure) {
        toldOnMain = toldOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        told.push_back(checking::ExceptionText(failure));
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_TRUE(queue.Hand([] { throw std::runtime_error("the line could not be shown"); }));
        EXPECT_TRUE(queue.Hand([] { throw 42; }));
        checking::Synchronize([] {});
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(toldOnMain);
    EXPECT_EQ(told, (std::vector<std::string>{"the line could not be shown",
                                              "An unexpected error (int) stopped the operation."}));
}

// A main thread that falls behind does not run everything handed over in one
// go: a timer that comes due meanwhile is served between the calls, and the
// calls still run in the order they were handed over.
TEST(MainThreadQueue, LeavesRoomForTheEventLoopBetweenCalls) {
    constexpr int kCalls = 100;
    checking::TMainThreadQueue queue;
    std::vector<int> order;  // only touched on the main thread
    size_t ranAtTimer = 0;
    bool timerRan = false;
    std::thread worker([&] {
        for (int n = 0; n < kCalls; ++n)
            queue.Hand([&, n] {
                order.push_back(n);
                // The first call sets a timer that is due at once.
                if (n == 0)
                    QTimer::singleShot(0, [&] {
                        ranAtTimer = order.size();
                        timerRan = true;
                    });
                QThread::msleep(2);
            });
    });
    // Every call waits by now.
    worker.join();
    while (order.size() < static_cast<size_t>(kCalls) || !timerRan)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_LT(ranAtTimer, static_cast<size_t>(kCalls) / 2) << "the timer waited for the handed calls";
    for (int n = 0; n < kCalls; ++n) EXPECT_EQ(order[static_cast<size_t>(n)], n);
}

// A step the main thread runs under a lock a worker holds does not keep the
// window waiting: it runs once the worker lets go, the event loop served
// meanwhile; with the lock free it runs at once.
TEST(MainThreadQueue, TheMainThreadDoesNotWaitForALockAWorkerHolds) {
    platform::TMutex mutex;
    std::atomic<bool> holding{false}, release{false};
    std::thread worker([&] {
        std::lock_guard lock(mutex);
        holding = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!holding) std::this_thread::yield();
    int ran = 0;
    bool ranOnMain = false;
    checking::WhenFreeOnMainThread(mutex, [&] {
        ++ran;
        ranOnMain = platform::IsMainThread();
    });
    EXPECT_EQ(ran, 0) << "the step ran while the worker held the lock";
    bool timerServed = false;
    QTimer::singleShot(0, [&] { timerServed = true; });
    while (!timerServed) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(ran, 0);
    release = true;
    worker.join();
    while (ran == 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(ranOnMain);
    checking::WhenFreeOnMainThread(mutex, [&] { ++ran; });
    EXPECT_EQ(ran, 2) << "a free lock is taken at once";
}

// Steps under a worker's lock run in the order they were handed over: one
// handed over after the worker let go waits behind one that was waiting for
// it. And the lock is used only until the last step for it has run: its
// owner frees it then, while the main thread still goes on trying another
// lock (the sanitizer tells a use after that).
TEST(MainThreadQueue, StepsUnderAWorkersLockRunInOrderAndLeaveTheLockOnceRun) {
    struct TOwned {
        platform::TMutex mutex;
        std::condition_variable_any changed;
        int stepsRun = 0;
    };
    auto* owned = new TOwned;
    platform::TMutex other;
    std::atomic<bool> holding{false}, letGoOfOwned{false}, bothHanded{false}, freed{false};
    std::atomic<bool> releaseOwned{false}, releaseOther{false};
    std::thread worker([&] {
        owned->mutex.lock();
        other.lock();
        holding = true;
        while (!releaseOwned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        owned->mutex.unlock();
        letGoOfOwned = true;
        while (!bothHanded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::unique_lock lock(owned->mutex);
            owned->changed.wait(lock, [&] { return owned->stepsRun == 2; });
        }
        delete owned;
        freed = true;
        while (!releaseOther) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        other.unlock();
    });
    while (!holding) std::this_thread::yield();
    std::vector<int> order;
    auto step = [&order, owned](int n) {
        return [&order, owned, n] {
            order.push_back(n);
            owned->stepsRun += 1;
            owned->changed.notify_all();
        };
    };
    checking::WhenFreeOnMainThread(owned->mutex, step(1));
    releaseOwned = true;
    while (!letGoOfOwned) std::this_thread::yield();
    // The lock is free now, and the first step still waits for its pass.
    checking::WhenFreeOnMainThread(owned->mutex, step(2));
    EXPECT_TRUE(order.empty()) << "the later step ran before the earlier one";
    bothHanded = true;
    bool otherRan = false;
    checking::WhenFreeOnMainThread(other, [&otherRan] { otherRan = true; });
    QTimer guard;
    guard.setSingleShot(true);
    bool gaveUp = false;
    QObject::connect(&guard, &QTimer::timeout, [&gaveUp] { gaveUp = true; });
    guard.start(60000);
    while (!freed && !gaveUp) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The passes go on trying the other lock after the first one is gone.
    bool served = false;
    QTimer::singleShot(20, [&served] { served = true; });
    while (!served) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(otherRan);
    releaseOther = true;
    while (!otherRan && !gaveUp) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(otherRan);
}

namespace {
// A thread's call run on the main thread, which serves its events meanwhile.
void RunAFirstCallFromAThread() {
    std::atomic<bool> ran{false};
    std::thread earlier([&ran] {
        checking::Synchronize([] {});
        ran = true;
    });
    while (!ran) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    earlier.join();
}
}  // namespace

// Threads wake the main thread for their calls without posting it events:
// its event queue's lock is taken at every turn of its loop, and a lowered
// worker holding it would keep the window waiting. Every call runs, woken.
TEST(MainThreadQueue, WorkersWakeTheMainThreadWithoutPostingItEvents) {
    struct TCountPosted : QObject {
        int posted = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MetaCall) ++posted;
            return false;
        }
    } counter;
    // The first call from a thread may still come as an event.
    RunAFirstCallFromAThread();
    QCoreApplication::instance()->installEventFilter(&counter);
    std::atomic<int> ran{0};
    std::atomic<bool> done{false};
    constexpr int kRounds = 50;
    std::thread worker([&] {
        checking::TMainThreadQueue queue;
        for (int n = 0; n < kRounds; ++n) {
            queue.Hand([&ran] { ran += 1; });
            // The main thread's passes end in between: each round wakes it.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        checking::Synchronize([] {});
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(ran, kRounds);
    EXPECT_EQ(counter.posted, 0);
}

// A pass that finds every lane held (a lowered thread handing a call over,
// kept from the processor) does not come back at once, round and round the
// window's loop and taking processor time from that very thread: it comes
// back when the lane is let go, and the lane's calls then run. The loop
// turns a few times while the lane is held for 50 ms, not thousands.
TEST(MainThreadQueue, APassThatFindsEveryLaneHeldComesBackWhenOneIsLetGo) {
    RunAFirstCallFromAThread();
    std::atomic<bool> hold{false}, holding{false}, letGo{false}, ranAfterLetGo{false};
    std::atomic<int> ran{0};
    // The worker's second hand-over keeps its lane held for a while.
    const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
        with.LaneHeld = [&] {
            if (!hold.exchange(false)) return;
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            letGo = true;
        };
    });
    std::thread worker([&] {
        checking::Post([&] {
            ranAfterLetGo = letGo.load();
            ++ran;
        });
        hold = true;
        checking::Post([] {});
    });
    // The call waits in its lane, which its thread holds.
    while (!holding) std::this_thread::yield();
    // Against a hang: were the let-go not heard, the loop would wait for ever.
    QTimer guard;
    guard.setSingleShot(true);
    bool gaveUp = false;
    QObject::connect(&guard, &QTimer::timeout, [&gaveUp] { gaveUp = true; });
    guard.start(60000);
    int turns = 0;
    while (ran == 0 && !gaveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ++turns;
    }
    worker.join();
    EXPECT_FALSE(gaveUp) << "the let-go did not wake the main thread";
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(ranAfterLetGo);
    EXPECT_LT(turns, 100) << "the main thread went round its loop while the lane was held";
}

// A call that runs an event loop of its own (a box) goes on serving the
// other threads' calls: the bell is heard within it.
TEST(MainThreadQueue, ABoxACallShowsServesOtherThreadsCalls) {
    // After a first call the box's call, too, comes woken.
    RunAFirstCallFromAThread();
    std::atomic<bool> otherRan{false}, done{false};
    std::thread other;
    std::thread box([&] {
        checking::Synchronize([&] {
            // The box is up: another thread's call comes while it waits.
            other = std::thread([&] { checking::Synchronize([&] { otherRan = true; }); });
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (otherRan) loop.quit();
            });
            poll.start(5);
            loop.exec();
        });
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    box.join();
    other.join();
    EXPECT_TRUE(otherRan);
}

// What a handed call captured is destroyed on the thread that handed it over
// (whose memory it is), not on the main thread that ran it.
TEST(MainThreadQueue, TheHandingThreadDestroysWhatItsCallsCaptured) {
    struct TNoteEnd {
        TNoteEnd(std::atomic<int>& main, std::atomic<int>& other) : onMain(main), elsewhere(other) {}
        std::atomic<int>& onMain;
        std::atomic<int>& elsewhere;
        ~TNoteEnd() { (platform::IsMainThread() ? onMain : elsewhere) += 1; }
    };
    std::atomic<int> onMain{0}, elsewhere{0}, ran{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        checking::TMainThreadQueue queue;
        for (int n = 0; n < 20; ++n) {
            auto note = std::make_shared<TNoteEnd>(onMain, elsewhere);
            queue.Hand([note, &ran] { ran += 1; });
        }
        checking::Synchronize([] {});
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(ran, 20);
    EXPECT_EQ(onMain, 0);
    EXPECT_EQ(elsewhere, 20);
}

// A hook called on a worker is served on the main thread and the worker
// waits for it to end (a box, a question, a chooser, closing the window, the
// busy cursor); stopping the checks, which waits for the workers, is handed
// over without waiting. Everything runs in the order the worker called.
TEST(MainThreadUiHooks, ServeWorkersOnTheMainThread) {
    struct TRecording : platform::TUiHooks {
        std::vector<std::string> calls;
        bool allOnMain = true;
        void Note(const std::string& call) {
            allOnMain = allOnMain && platform::IsMainThread();
            calls.push_back(call);
        }
        void ShowMessage(platform::TMessageKind, const std::string&, const std::string& text) override {
            Note("show " + text);
        }
        platform::TBoxAnswer AskMessage(platform::TMessageKind, const std::string&, const std::string& text,
                                        platform::TBoxButtons, int) override {
            Note("ask " + text);
            return platform::TBoxAnswer::Retry;
        }
        std::string ChooseOpenFile(const platform::TFileChoice& choice) override {
            Note("open " + choice.caption);
            return "/chosen";
        }
        void StopAllChecks() override { Note("stop"); }
        void CloseMainWindow() override { Note("close"); }
        void SetBusyCursor(bool on) override { Note(on ? "busy" : "idle"); }
    } inner;
    checking::TMainThreadUiHooks hooks(inner);
    platform::TBoxAnswer answer{};
    std::string chosen;
    // The calls the main thread had served when each waiting call returned.
    std::vector<size_t> servedOnReturn;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        hooks.ShowMessage(platform::TMessageKind::Error, "Mailkeep", "cannot read");
        servedOnReturn.push_back(inner.calls.size());
        answer = hooks.AskMessage(platform::TMessageKind::Warning, "Mailkeep", "retry?",
                                  platform::TBoxButtons::RetryCancel, 0);
        servedOnReturn.push_back(inner.calls.size());
        chosen = hooks.ChooseOpenFile({"pick", "", "", "", ""});
        servedOnReturn.push_back(inner.calls.size());
        hooks.SetBusyCursor(true);
        servedOnReturn.push_back(inner.calls.size());
        hooks.CloseMainWindow();
        servedOnReturn.push_back(inner.calls.size());
        hooks.StopAllChecks();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(inner.allOnMain);
    EXPECT_EQ(answer, platform::TBoxAnswer::Retry);
    EXPECT_EQ(chosen, "/chosen");
    EXPECT_EQ(servedOnReturn, (std::vector<size_t>{1, 2, 3, 4, 5})) << "each call waited for its end";
    EXPECT_EQ(inner.calls, (std::vector<std::string>{"show cannot read", "ask retry?", "open pick", "busy", "close",
                                                     "stop"}));
}

TEST(InboxUpdates, ChangesRecordsAndCountsFolders) {
    testsupport::CheckHarness h;
    TInboxFile inbox(7);
    TMessageRecord a, b;
    a.SetUidl("a");
    a.kind = MessageKindSpam;
    b.SetUidl("b");
    TFolderCounters counters;
    TInboxUpdates::AddNewMessage(inbox, a);
    counters.Added(a.GetStatus());
    TInboxUpdates::AddNewMessage(inbox, b);
    counters.Added(b.GetStatus());
    ASSERT_GT(b.Id, a.Id);

    counters.Moved(TInboxUpdates::MessageKilledOnServer(inbox, a.Id), MessageStatusKilled);
    EXPECT_EQ(TInboxUpdates::SetMessageFlag(inbox, a.Id, MessageKindComplaintSent),
              MessageKindSpam | MessageKindComplaintSent);
    counters.Removed(TInboxUpdates::RemoveInboxMessage(inbox, b.Id));
    TFolderCounters expected;
    expected.total = {0, 0, 1};
    expected.unread = {0, 0, 1};
    EXPECT_EQ(counters, expected);
    auto state = TInboxUpdates::ReadState(inbox, a.Id);
    EXPECT_EQ(state.status, MessageStatusKilled);

    // Positions that hold no live record change nothing.
    for (int32_t bad : {-1, 3, b.Id, a.Id + 5, 1 << 30})
        EXPECT_THROW(TInboxUpdates::MessageKilledOnServer(inbox, bad), EInboxPosition) << bad;
    EXPECT_EQ(TInboxUpdates::ReadState(inbox, a.Id).kind, MessageKindSpam | MessageKindComplaintSent);
}

// Two threads change the same record's mark word through file objects of
// their own (the main thread a check's flags, a re-filtering worker its
// verdict bits): each change is read and written in one step, so neither
// undoes a bit the other set.
TEST(InboxUpdates, MarkWordChangesFromTwoThreadsLoseNoBit) {
    testsupport::CheckHarness h;
    TMessageRecord record;
    record.SetUidl("a");
    {
        TInboxFile inbox(7);
        TInboxUpdates::AddNewMessage(inbox, record);
    }
    const int64_t position = record.Id;
    constexpr int Rounds = 2000;
    // Each thread sets and clears its own bit; the last change of each sets it.
    const auto change = [position](uint16_t bit) {
        TInboxFile inbox(7);
        for (int n = 0; n <= Rounds; ++n) {
            const bool set = n % 2 == 0;
            ASSERT_TRUE(TInboxUpdates::ChangeMarkWord(inbox, position, [&](uint16_t stored) {
                            return static_cast<uint16_t>(set ? stored | bit : stored & ~bit);
                        }).written);
        }
    };
    std::thread other(change, MessageKindSpam);
    change(MessageKindComplaintSent);
    other.join();
    TInboxFile inbox(7);
    EXPECT_EQ(inbox.ReadKindAt(position), MessageKindSpam | MessageKindComplaintSent);
}

TEST(InboxUpdates, AMessageThatDoesNotReachTheInboxRaisesAndLeavesItAsItWas) {
    testsupport::CheckHarness h;
    TInboxFile inbox(7);
    TMessageRecord a, b;
    a.SetUidl("a");
    b.SetUidl(std::string(200, 'b'));
    TInboxUpdates::AddNewMessage(inbox, a);
    const std::string before = testsupport::ReadWholeFile(inbox.FileName);
    {
        testsupport::FileSizeLimit full(before.size() + 20);
        EXPECT_THROW(TInboxUpdates::AddNewMessage(inbox, b), std::runtime_error);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(inbox.FileName), before);
    TMessageRecord c;
    c.SetUidl("c");
    TInboxUpdates::AddNewMessage(inbox, c);
    TInboxFile again(7);
    EXPECT_EQ(again.FindByUidl("c"), c.Id);
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(again.Stream), 2u);
}
