/*
 * Runs account checks one at a time on a real worker thread and hands their results back to the
 * calling thread. Run starts the worker, then pumps Qt events until the owner's count of finished
 * checks moves, so the end handler is what lets it return. Settings live in a shared snapshot that
 * is replaced rather than edited. The accounts, inbox and UIDL stores are opened afresh by each
 * method that needs them, so their contents are not cached here.
 */
#include "CheckHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <stdexcept>

#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"

using filtering::ReadEverything;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::AppInfo;
using records::AttachmentsFolderName;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TUidlFile;
using records::TUidlRecord;

namespace testsupport {

std::string CheckOwner::GetAccountDirectory(int32_t accountId) const {
    return folderBase + std::to_string(accountId) + "/";
}

// Run's loop watches the count, so the results are stored before it goes up. Both are plain
// members without a lock, so this has to be called on the thread that runs that loop.
void CheckOwner::CheckAccountFinished(int32_t, const checking::TCheckAccountResults& results) {
    last = results;
    ++finished;
}

CheckHarness::CheckHarness() {
    // A program's run of its own: no failed sync or fatal error met yet.
    records::ForgetFatalError();
    owner.folderBase = AppInfo.Folder + AttachmentsFolderName;
    // Comes after folderBase is set, since the lambda copies that value into the snapshot.
    ChangeSettings([&](checking::TCheckSettings& s) { s.accountFolderBase = owner.folderBase; });
}

CheckHarness::~CheckHarness() = default;

int32_t CheckHarness::AddAccount(int port, const std::string& user, const std::string& password,
                                 const std::function<void(TAccountRecord&)>& change) {
    TAccountsFile accounts;
    TAccountRecord record;
    record.SetNewAccountDefaults();
    record.Active = true;
    record.AccountName = "Account " + user + " " + std::to_string(port);
    record.IncomingHost = "127.0.0.1";
    record.IncomingPort = port;
    record.IncomingUserName = user;
    record.IncomingPassword = password;
    record.EmailAddress = user + "@example.net";
    record.RealName = "Test User";
    record.General.ServerTimeout = 10;
    record.General.RetrieveMode = 3;
    // Runs after the defaults and before the record is stored, so a test can override the fields
    // set above.
    if (change) change(record);
    if (!accounts.AddAccount(record)) throw std::runtime_error("account not added");
    platform::ForceDirectories(owner.GetAccountDirectory(record.Id));
    return record.Id;
}

void CheckHarness::ChangeSettings(const std::function<void(checking::TCheckSettings&)>& change) {
    // Works on a copy: a check that still holds the old snapshot goes on with the values it had.
    auto copy = std::make_shared<checking::TCheckSettings>(*owner.snapshot);
    change(*copy);
    owner.snapshot = copy;
}

checking::TCheckAccountResults CheckHarness::Run(const checking::TCheckAccountParas& request,
                                                 const std::function<void(checking::TCheckAccount&)>& afterStart,
                                                 int timeoutMs) {
    // Taken before the start, so even a check that ends at once is seen as a change.
    int before = owner.finished;
    checking::TCheckAccount* worker;
    {
        TAccountsFile accounts;
        worker = checking::TCheckAccount::Start(owner, accounts, request);
    }
    if (afterStart) afterStart(*worker);
    QElapsedTimer timer;
    timer.start();
    bool timedOut = false;
    // Sleeps until the worker posts something; the tick wakes it for the time-out.
    QTimer tick;
    tick.start(50);
    while (owner.finished == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // The flag lets the stop calls go out once; the loop then goes on until the end handler
        // has run, so the exception below is not thrown while the check is still under way.
        if (!timedOut && timer.elapsed() > timeoutMs) {
            // Stopped the way the manager stops a check that hangs; it still ends by itself.
            timedOut = true;
            worker->Terminate();
            worker->ShutdownConnections();
        }
    }
    if (timedOut) throw std::runtime_error("the check did not end in time");
    return owner.last;
}

std::vector<TMessageRecord> CheckHarness::Inbox(int32_t accountId) const {
    std::vector<TMessageRecord> out;
    TInboxFile inbox(accountId);
    inbox.FirstAll();
    while (!inbox.Eof()) {
        TMessageRecord r;
        inbox.ReadCurrent(r, ReadEverything);
        out.push_back(r);
        inbox.Next();
    }
    inbox.EndScan();
    return out;
}

std::vector<std::string> CheckHarness::Uidls(int32_t accountId) const {
    std::vector<std::string> out;
    TUidlFile file(accountId);
    TUidlRecord record;
    file.First();
    while (!file.Eof()) {
        file.Read(record);
        out.push_back(record.Uidl);
        file.Next();
    }
    file.EndScan();
    return out;
}

}  // namespace testsupport
