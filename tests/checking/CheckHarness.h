#pragma once
// A program folder of its own, the main-window double, a check manager
// stand-in that hands out the settings snapshot and collects the results, and
// a way to run one check to its end on a real worker thread while the main
// thread processes events. Needs a QCoreApplication.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowDouble.h"
#include "ProgramFolder.h"
#include "TempFolder.h"
#include "checking/CheckAccount.h"
#include "checking/CheckSettings.h"

namespace testsupport {

class CheckOwner : public checking::TCheckAccountOwner {
public:
    std::shared_ptr<const checking::TCheckSettings> Settings() const override { return snapshot; }
    std::string GetAccountDirectory(int32_t accountId) const override;
    void CheckAccountFinished(int32_t accountId, const checking::TCheckAccountResults& results) override;

    std::shared_ptr<const checking::TCheckSettings> snapshot = std::make_shared<checking::TCheckSettings>();
    std::string folderBase;
    int finished = 0;
    checking::TCheckAccountResults last;
};

class CheckHarness {
public:
    CheckHarness();
    ~CheckHarness();

    // Adds an active account for the POP3 server on 127.0.0.1:port.
    int32_t AddAccount(int port, const std::string& user, const std::string& password,
                       const std::function<void(records::TAccountRecord&)>& change = {});
    // Changes the settings of the next checks.
    void ChangeSettings(const std::function<void(checking::TCheckSettings&)>& change);

    // Starts the check and processes events until its end handler has run;
    // afterStart sees the worker right after it started. Fails the test (and
    // gives the results so far) when the check does not end within the time.
    checking::TCheckAccountResults Run(const checking::TCheckAccountParas& request,
                                       const std::function<void(checking::TCheckAccount&)>& afterStart = {},
                                       int timeoutMs = 120000);
    checking::TCheckAccountResults Check(int32_t accountId) { return Run(checking::TCheckAccountParas(accountId, true, false)); }

    // Every record of the account's inbox (deleted ones left out), in file order.
    std::vector<filtering::TMessageRecord> Inbox(int32_t accountId) const;
    // The UIDLs of the account's UIDL store, in file order.
    std::vector<std::string> Uidls(int32_t accountId) const;
    std::string AttachmentFolder(int32_t accountId) const { return owner.GetAccountDirectory(accountId); }

    ProgramFolder folder;
    MainWindowDouble window;
    CheckOwner owner;
};

}  // namespace testsupport
