// Apply Filters through the real main window on a large selection where many
// rows leave: one account on the local dovecot with 24,000 messages of about
// 2 KB, checked into the window first with no filter; then one filter that
// kills every message whose subject carries a token (2,858 of them, spread
// evenly), All Accounts' Inbox shown, every row selected, and Apply Filters.
// The run marks the kills, hands them to a check, and the check's worker
// reports each kill back to the window, which takes the row out of the list.
// Timed from the command until the check has ended and the rows have left. While it runs the
// window's event loop serves a 5 ms timer: its worst lateness is the longest
// the window (and a SIGTERM) waits for an answer. Prints the seconds, the
// lateness, and the rows, selected rows and killed messages afterwards.
// With "sigterm" the program is sent SIGTERM once the first rows have left:
// prints how long until the event loop took it and how long the window's
// end (the shut-down, which stops the check) took then.
//
// usage: apply_filters_window_bench [messages=24000] [killed=2858] [sigterm]
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DovecotPop3.h"
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "app/ProgramDialogs.h"
#include "app/QtUiHooks.h"
#include "app/SessionEnd.h"
#include "app/StartUp.h"
#include "checking/CheckAccounts.h"
#include "checking/UpdatesInfo.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/DesktopHooks.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "support/BenchCorpus.h"
#include "support/BenchFolder.h"

using app::TfrmMain;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;

namespace {

constexpr const char* kToken = "zqkillzq";

bool Killed(int i, int messages, int killed) {
    return static_cast<int64_t>(i) * killed % messages < killed;
}

std::string Message(int i, bool killed) {
    char date[64];
    std::snprintf(date, sizeof date, "Mon, %02d Nov 2026 %02d:%02d:%02d +0000", 1 + i % 28, i / 3600 % 24,
                  i / 60 % 60, i % 60);
    std::string text = "Received: from mx" + std::to_string(i % 17) + ".example.org by mail.example.net; " + date +
                       "\r\nFrom: Sender " + std::to_string(i % 977) + " <s" + std::to_string(i % 977) +
                       "@example.org>\r\nTo: me@example.net\r\nSubject: Message " + std::to_string(i) +
                       (killed ? std::string(" ") + kToken : std::string()) + "\r\nDate: " + date +
                       "\r\nMessage-ID: <" + std::to_string(i) + "@example.org>\r\n\r\n";
    for (int line = 0; line < 24; ++line)
        text += "Line " + std::to_string(line) + " of message " + std::to_string(i) +
                ": the quick brown fox jumps over the lazy dog.\r\n";
    return text;
}

// Runs the event loop until done() holds, with a 5 ms timer beside it;
// returns the timer's worst lateness in ms.
template <typename Done>
double RunLoop(Done done) {
    QElapsedTimer clock;
    qint64 last = -1, worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) worst = std::max(worst, now - last - 5'000'000);
        last = now;
    });
    QEventLoop loop;
    QTimer ended;
    ended.setInterval(20);
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    clock.start();
    tick.start();
    ended.start();
    loop.exec();
    return static_cast<double>(worst) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 24000;
    const int killed = argc > 2 ? std::atoi(argv[2]) : 2858;
    const bool sigterm = argc > 3 && std::strcmp(argv[3], "sigterm") == 0;
    static app::TQtDesktopHooks desktop;
    platform::SetDesktopHooks(&desktop);
    static app::TQtUiHooks hooks;
    platform::SetUiHooks(&hooks);
    app::Desktop().TrayAvailable = [] { return false; };
    checking::SetUpdateSiteUrl("http://127.0.0.1:9/");

    testsupport::DovecotPop3 server(std::vector<testsupport::DovecotPop3::User>{{"alice", "secret"}});
    int expectedKills = 0;
    for (int i = 0; i < messages; ++i) {
        const bool kill = Killed(i, messages, killed);
        expectedKills += kill ? 1 : 0;
        server.AddMessage("alice", Message(i, kill));
    }
    const std::string folder = bench::MakeProgramFolder(false);
    setenv("MAILKEEP_PROGRAM_FOLDER", folder.c_str(), 1);
    bench::WriteFiltersFile({});
    {
        TSettings settings;
        settings.SetCheckAllOnStartup(false);
        settings.SetNeverAutoSendErrorMessageAndComplain(true);
    }
    int32_t id = 0;
    {
        TAccountsFile accounts;
        TAccountRecord record;
        record.SetNewAccountDefaults();
        record.AccountName = "alice";
        record.IncomingHost = "127.0.0.1";
        record.IncomingPort = server.Port();
        record.IncomingUserName = "alice";
        record.IncomingPassword = "secret";
        record.EmailAddress = "me@example.net";
        record.CheckOnStartup = 0;
        bench::Require(accounts.AddAccount(record), "adding an account to \"Accounts.dat\"");
        id = record.Id;
    }
    struct TBenchDialogs : app::TProgramDialogs {
        bool FirstUseWizard() override { return false; }
    } dialogs;
    app::TStartUpResult start = app::StartUp(dialogs);
    if (!start.window) return 1;
    std::unique_ptr<TfrmMain> window = std::move(start.window);
    while (window->UpdateCheckRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window->resize(1000, 700);
    window->show();
    auto* tree = window->findChild<QTreeView*>("tvwAccountView");
    const QModelIndex all = tree->model()->index(0, 0);
    tree->setCurrentIndex(all);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    window->Checks().CheckAccount(checking::TCheckAccountParas(id, true, false));
    RunLoop([&] { return !window->Checks().IsChecking(); });
    std::printf("stored %d messages in %.1f s\n", window->MailState().AccountInfoOf(id)->TotalCount[0],
                static_cast<double>(timer.elapsed()) / 1e3);

    filtering::TGeneralFilterRecord filter;
    filter.FilterType = filtering::ftSubject;
    filter.ConditionType1 = filtering::ctContains;
    filter.ConditionText1 = kToken;
    filter.FilterActionType = filtering::faKill;
    bench::WriteFiltersFile({filter});
    bench::Require(filtering::TFiltersFile().Sort(false) == filtering::TSortResult::Sorted, "sorting the filters");

    // All Accounts' Inbox, every row selected.
    tree->setCurrentIndex(tree->model()->index(0, 0, all));
    QApplication::processEvents();
    auto* list = window->findChild<QTreeView*>("lvwMessageView");
    list->selectAll();
    QApplication::processEvents();
    const int before = list->model()->rowCount();
    const int selectedBefore = static_cast<int>(list->selectionModel()->selectedRows().size());

    QObject session;
    if (sigterm) app::WatchSessionEnd(&session);
    QElapsedTimer signalled;
    QTimer signaller;
    signaller.setInterval(1);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        if (list->model()->rowCount() >= before) return;
        signaller.stop();
        signalled.start();
        ::raise(SIGTERM);
    });
    if (sigterm) signaller.start();
    timer.restart();
    // As the user gives it: the Message menu's Apply Filters.
    window->findChild<QAction*>("actnMessageApplyFilters")->trigger();
    // Until the run and its check have ended and the rows have left (or
    // would have: a minute more at most).
    QElapsedTimer ended;
    const double worstMs = RunLoop([&] {
        if (window->BusyBesidesUpdateCheck()) return false;  // the run or its check
        if (!ended.isValid()) ended.start();
        return list->model()->rowCount() <= before - expectedKills || ended.hasExpired(60000);
    });
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (sigterm) {
        std::printf("SIGTERM taken by the event loop after %lld ms, %d rows left by then\n",
                    static_cast<long long>(signalled.elapsed()), before - list->model()->rowCount());
        QElapsedTimer end;
        end.start();
        window.reset();
        std::printf("the window's end (shut-down) took %.2f s\n", static_cast<double>(end.elapsed()) / 1e3);
        filtering::ReleaseFiltersDllProxy();
        records::ReleaseInstanceMutex();
        return 0;
    }
    QApplication::processEvents();
    const int after = list->model()->rowCount();
    const int selectedAfter = static_cast<int>(list->selectionModel()->selectedRows().size());
    std::printf("Apply Filters on %d selected of %d rows, %d to leave: %.2f s, 5 ms timer late by %.1f ms worst; "
                "%d rows and %d selected after, %d killed, %zu on the server\n",
                selectedBefore, before, expectedKills, seconds, worstMs, after, selectedAfter,
                window->MailState().AccountInfoOf(id)->TotalCount[2], server.Messages("alice").size());
    window.reset();
    QApplication::processEvents();
    filtering::ReleaseFiltersDllProxy();
    records::ReleaseInstanceMutex();
    return after == before - expectedKills ? 0 : 1;
}
