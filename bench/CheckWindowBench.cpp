// A Check All through the real main window: ten accounts of 1,000 messages
// of the realistic mailbox each, 1,000 filters of the realistic mix and the
// plug-in, the window shown offscreen, once with All Accounts' Inbox shown
// (every arrival goes into the list) and once with All Accounts' folder view
// shown (nothing goes into a list). Each run has a fresh mailbox and a fresh
// program folder. While the check runs the window's event loop serves a 5 ms
// timer: how late its ticks come (the p99 and the worst) tells how long the
// window keeps a user waiting. Prints the seconds and the lateness of each
// run and the min / median of each mode and of their ratio. Where it may (as
// root), a witness thread of real-time priority on each processor notes the
// stretches in which that processor ran nothing of ours; each run's worst
// is also given with such stretches set aside: those of the processor the
// window's thread came back on, and the longest of any processor.
//
// usage: check_window_bench [runs] [messages per account]
#include <QApplication>
#include <QTreeView>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DovecotPop3.h"
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "app/MessageViewModel.h"
#include "app/ProgramDialogs.h"
#include "app/QtUiHooks.h"
#include "app/StartUp.h"
#include "checking/CheckAccounts.h"
#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/DesktopHooks.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "support/BenchCorpus.h"
#include "support/BenchFolder.h"
#include "support/MailboxCorpus.h"
#include "support/StallWitness.h"

using filtering::ReleaseFiltersDllProxy;
using filtering::TFiltersFile;

using records::AppInfo;
using records::FiltersDllFileName;
using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;

using app::Desktop;
using app::StartUp;
using app::models::TAccountInfo;
using app::TProgramDialogs;
using app::TQtDesktopHooks;
using app::TQtUiHooks;
using app::TStartUpResult;
using app::TfrmMain;

namespace {

constexpr int kAccounts = 10;

// The log edit of the account's pane (-1 All Accounts'); nullptr when none.
QPlainTextEdit* LogEditOf(const TfrmMain& window, int32_t id) {
    const QString name = QString("tbshtLog%1").arg(id < 0 ? QString("AllAccounts") : QString::number(id));
    auto* page = window.findChild<QWidget*>(name);
    return page ? page->findChild<QPlainTextEdit*>("LogEdit") : nullptr;
}

// Prints the red lines of the panes of `ids`; returns how many there were.
int PrintRedLines(const TfrmMain& window, const std::vector<int32_t>& ids) {
    int red = 0;
    for (int32_t id : ids) {
        const QPlainTextEdit* edit = LogEditOf(window, id);
        if (!edit) continue;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
            if (block.begin() != block.end() &&
                block.begin().fragment().charFormat().foreground().color() == QColor(Qt::red)) {
                std::printf("  red: %s\n", block.text().toStdString().c_str());
                ++red;
            }
    }
    return red;
}

// What one Check All measured: its seconds (-1 when the check did not store
// every message or wrote a red line) and the lateness of a 5 ms timer.
struct TRun {
    double seconds = -1;
    double p50LateMs = 0;
    double p99LateMs = 0;
    double worstLateMs = 0;
    // The worst with the stalls in each gap taken off it: those of the
    // processor the window's thread came back on, and the longest of any
    // processor (a thread the window waited for may have been on it); and
    // how much of the worst gap each was.
    double worstLessStallsMs = 0;
    double worstLessAnyStallsMs = 0;
    double worstHeldMs = 0;
    double worstAnyHeldMs = 0;
    // The Check All command itself (the call, on the window's thread) and
    // the latest tick while it ran.
    double commandMs = 0;
    double commandLateMs = 0;
};

// Gives the command from the window's event loop, as a click does, and runs
// the loop until the check has ended, with a 5 ms timer beside it from
// before the command; fills in the ticks' lateness (the gap between two
// ticks beyond the 5 ms), the command's own time among them.
void RunCheckLoop(const TfrmMain& window, const std::function<void()>& command, const bench::TStallWitness& witness,
                  TRun& run) {
    constexpr qint64 kTickNs = 5'000'000;
    // Gaps this late are set beside the witness's stalls.
    constexpr double kWitnessedFromMs = 20;
    std::vector<double> late;
    struct TGap {
        int64_t fromNs, toNs;
        double lateMs;
        int processor;
    };
    std::vector<TGap> gaps;
    QElapsedTimer clock;
    qint64 last = -1, commandStart = -1, commandEnd = -1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) {
            const double lateMs = static_cast<double>(std::max<qint64>(0, now - last - kTickNs)) / 1e6;
            late.push_back(lateMs);
            if (lateMs > kWitnessedFromMs) {
                const int64_t to = bench::TStallWitness::NowNs();
                gaps.push_back({to - (now - last), to, lateMs, sched_getcpu()});
            }
            // A tick whose wait overlapped the command.
            if (commandStart >= 0 && last <= (commandEnd >= 0 ? commandEnd : now) && now >= commandStart)
                run.commandLateMs = std::max(run.commandLateMs, lateMs);
        }
        last = now;
    });
    QEventLoop loop;
    QTimer ended;
    ended.setInterval(20);
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (commandEnd >= 0 && !window.Checks().IsChecking()) loop.quit();
    });
    QTimer::singleShot(50, [&] {
        commandStart = clock.nsecsElapsed();
        command();
        commandEnd = clock.nsecsElapsed();
        run.commandMs = static_cast<double>(commandEnd - commandStart) / 1e6;
    });
    clock.start();
    tick.start();
    ended.start();
    loop.exec();
    if (late.empty()) return;
    std::sort(late.begin(), late.end());
    run.p50LateMs = late[late.size() / 2];
    run.p99LateMs = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    run.worstLateMs = late.back();
    const auto firstWitnessed = std::upper_bound(late.begin(), late.end(), kWitnessedFromMs);
    run.worstLessStallsMs = firstWitnessed == late.begin() ? 0 : *(firstWitnessed - 1);
    run.worstLessAnyStallsMs = run.worstLessStallsMs;
    for (const TGap& gap : gaps) {
        const double held = witness.HeldMsWithin(gap.fromNs, gap.toNs, gap.processor);
        const double anyHeld = witness.HeldMsWithin(gap.fromNs, gap.toNs, -1);
        run.worstLessStallsMs = std::max(run.worstLessStallsMs, std::max(0.0, gap.lateMs - held));
        run.worstLessAnyStallsMs = std::max(run.worstLessAnyStallsMs, std::max(0.0, gap.lateMs - anyHeld));
        if (gap.lateMs == run.worstLateMs) {
            run.worstHeldMs = held;
            run.worstAnyHeldMs = anyHeld;
        }
    }
}

// One Check All of every account, with All Accounts' Inbox shown or its
// folder view.
TRun CheckAll(bool inboxShown, int perAccount, const bench::TStallWitness& witness) {
    TRun run;
    std::vector<testsupport::DovecotPop3::User> users;
    for (int a = 0; a < kAccounts; ++a) users.push_back({"user" + std::to_string(a), "secret"});
    testsupport::DovecotPop3 server(users);
    for (int a = 0; a < kAccounts; ++a)
        for (int i = 0; i < perAccount; ++i) server.AddMessage(users[a].name, bench::MailboxMessage(a * perAccount + i));

    // The start takes its program folder from the environment, as the
    // program's tests give it, and names the settings file after the
    // running program: the files are made under the same names here.
    const std::string folder = bench::MakeProgramFolder(false);
    // The run's program folder (some 80 MB with the mail it stored) goes
    // with the run.
    struct TRemovedAtEnd {
        const std::string& path;
        ~TRemovedAtEnd() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removedAtEnd{folder};
    setenv("MAILKEEP_PROGRAM_FOLDER", folder.c_str(), 1);
#ifdef MAILKEEP_BUILT_FILTERS_LIBRARY
    bench::Require(platform::CopyFileReplacing(MAILKEEP_BUILT_FILTERS_LIBRARY, AppInfo.Folder + FiltersDllFileName),
                   "installing the plug-in");
#endif
    bench::WriteFiltersFile(bench::RealisticFilterMix(1000));
    bench::Require(TFiltersFile().Sort(false) == filtering::TSortResult::Sorted, "sorting the filters file");
    {
        TSettings settings;
        for (int n = 0; n < 9; ++n) settings.SetFilterTypeActive(n, true);
        settings.SetCheckAllOnStartup(false);
        // The accounts have no outgoing server: the filters that complain
        // kill without mailing, as the check benchmark's do.
        settings.SetNeverAutoSendErrorMessageAndComplain(true);
    }
    std::vector<int32_t> ids;
    {
        TAccountsFile accounts;
        for (const auto& user : users) {
            TAccountRecord record;
            record.SetNewAccountDefaults();
            record.AccountName = user.name;
            record.IncomingHost = "127.0.0.1";
            record.IncomingPort = server.Port();
            record.IncomingUserName = user.name;
            record.IncomingPassword = user.password;
            record.EmailAddress = bench::MailboxAccount();
            record.CheckOnStartup = 0;
            bench::Require(accounts.AddAccount(record), "adding an account to \"Accounts.dat\"");
            ids.push_back(record.Id);
        }
    }
    // The program's dialogs; the folder has its accounts, so no first-use wizard.
    struct TBenchDialogs : TProgramDialogs {
        bool FirstUseWizard() override { return false; }
    } dialogs;
    TStartUpResult start = StartUp(dialogs);
    if (!start.window) return run;
    std::unique_ptr<TfrmMain> window = std::move(start.window);
    // The start ends when its update check has ended.
    while (window->UpdateCheckRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window->resize(1000, 700);
    window->show();
    {
        // All Accounts' node, or its Inbox below it.
        auto* tree = window->findChild<QTreeView*>("tvwAccountView");
        const QModelIndex all = tree->model()->index(0, 0);
        tree->setCurrentIndex(inboxShown ? tree->model()->index(0, 0, all) : all);
    }
    QApplication::processEvents();

    // CPU seconds of the main thread and of the whole process (workers
    // included) beside the wall time: on a shared machine they vary less.
    auto cpu = [](clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double mainStart = cpu(CLOCK_THREAD_CPUTIME_ID), processStart = cpu(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer timer;
    timer.start();
    RunCheckLoop(
        *window,
        [&] {
            std::vector<checking::TCheckAccountParas> requests;
            for (int32_t id : ids) requests.emplace_back(id, true, false);
            window->Checks().CheckAccounts(requests);
        },
        witness, run);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double mainCpu = cpu(CLOCK_THREAD_CPUTIME_ID) - mainStart;
    const double processCpu = cpu(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const TAccountInfo& all = *window->MailState().AccountInfoOf(-1);
    const int32_t stored = all.TotalCount[0] + all.TotalCount[1] + all.TotalCount[2];
    const int32_t killed = all.TotalCount[2];
    const int listed = window->findChild<QTreeView*>("lvwMessageView")->model()->rowCount();
    // Every pane's lines are laid out by now (the last worker's end shows them).
    QApplication::processEvents();
    ids.push_back(-1);
    const int redLines = PrintRedLines(*window, ids);
    std::printf("%s: %.2f s (CPU: main thread %.2f s, process %.2f s), 5 ms timer late by %.1f ms p50, %.1f ms "
                "p99, %.1f ms worst (its processor stalled %.1f ms of it, some processor %.1f ms; worst with its "
                "processor's stalls set aside %.1f ms, with any processor's %.1f ms) (the command: %.1f ms, the timer "
                "late by %.1f ms), %d stored (%d of them killed), %d rows, %d red lines\n",
                inboxShown ? "inbox shown " : "folder view", seconds, mainCpu, processCpu, run.p50LateMs, run.p99LateMs,
                run.worstLateMs, run.worstHeldMs, run.worstAnyHeldMs, run.worstLessStallsMs, run.worstLessAnyStallsMs,
                run.commandMs, run.commandLateMs, stored, killed, listed, redLines);
    const bool whole = stored > 0 && redLines == 0;
    if (!whole)
        if (const QPlainTextEdit* edit = LogEditOf(*window, ids.front()))
            std::printf("%s\n", edit->toPlainText().toStdString().c_str());
    window.reset();
    QApplication::processEvents();
    ReleaseFiltersDllProxy();
    ReleaseInstanceMutex();
    if (whole) run.seconds = seconds;
    return run;
}

void Report(const char* label, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.2f, median %.2f\n", label, values.front(), values[values.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int perAccount = argc > 2 ? std::atoi(argv[2]) : 1000;
    static TQtDesktopHooks desktop;
    platform::SetDesktopHooks(&desktop);
    static TQtUiHooks hooks;
    platform::SetUiHooks(&hooks);
    Desktop().TrayAvailable = [] { return false; };
    checking::SetUpdateSiteUrl("http://127.0.0.1:9/");
    const bench::TStallWitness witness;
    if (!witness.Running()) std::printf("no stall witness (real-time priority refused): stalls are not set aside\n");
    int over50 = 0, over50LessStalls = 0, over50LessAnyStalls = 0;
    std::vector<double> shown, hidden, ratios, shownP99, shownWorst, hiddenP99, hiddenWorst, commandLate;
    for (int run = 0; run < runs; ++run) {
        const TRun h = CheckAll(false, perAccount, witness);
        const TRun s = CheckAll(true, perAccount, witness);
        if (h.seconds <= 0 || s.seconds <= 0) {
            std::fprintf(stderr, "a check did not store the mailbox\n");
            return 1;
        }
        hidden.push_back(h.seconds);
        shown.push_back(s.seconds);
        ratios.push_back(s.seconds / h.seconds);
        hiddenP99.push_back(h.p99LateMs);
        hiddenWorst.push_back(h.worstLateMs);
        shownP99.push_back(s.p99LateMs);
        shownWorst.push_back(s.worstLateMs);
        commandLate.push_back(h.commandLateMs);
        commandLate.push_back(s.commandLateMs);
        for (const TRun* view : {&h, &s}) {
            over50 += view->worstLateMs > 50;
            over50LessStalls += view->worstLessStallsMs > 50;
            over50LessAnyStalls += view->worstLessAnyStallsMs > 50;
        }
    }
    Report("folder view shown, s", hidden);
    Report("All Accounts' Inbox shown, s", shown);
    Report("ratio shown / hidden", ratios);
    Report("folder view shown, 5 ms timer late p99, ms", hiddenP99);
    Report("folder view shown, 5 ms timer late worst, ms", hiddenWorst);
    Report("All Accounts' Inbox shown, 5 ms timer late p99, ms", shownP99);
    Report("All Accounts' Inbox shown, 5 ms timer late worst, ms", shownWorst);
    Report("5 ms timer late during the Check All command, ms", commandLate);
    std::printf("views with the timer late over 50 ms: %d of %d; with the stalls of the window's processor set aside: "
                "%d, with any processor's: %d\n",
                over50, 2 * runs, over50LessStalls, over50LessAnyStalls);
    if (witness.Running()) {
        const auto [stalls, longest] = witness.HeldLongerThan(20);
        std::printf("the witnesses were held over 20 ms %d times, at most %.1f ms\n", stalls, longest);
    }
    return 0;
}
