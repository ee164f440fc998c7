#pragma once
// The main window's services for tests of the checking engine: makes the
// inbox changes through the shared TInboxUpdates like the real window, keeps
// each account's folder counters, and records every call (log lines with
// their colour, prompt lines, tray and status calls) for the test to read.
// Installs itself as the main window while it lives.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "checking/CheckAccountResults.h"
#include "checking/InboxUpdates.h"
#include "checking/MainWindowServices.h"

namespace testsupport {

class MainWindowDouble : public checking::TMailStateServices,
                         public checking::TLogServices,
                         public checking::TNewMailServices,
                         public checking::TCheckLimitServices {
public:
    struct LogLine {
        int32_t accountId;  // -1: the All Accounts tab
        std::string text;
        checking::TLogColour colour;
    };

    MainWindowDouble();
    ~MainWindowDouble() override;

    // All four roles of this double (checking::SetWindowServices installs them).
    checking::TWindowServiceRoles Roles() { return {this, this, this, this}; }

    void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record) override;
    bool AddNewMessages(int32_t accountId, filtering::TInboxFile& inbox,
                        const std::vector<filtering::TMessageRecord*>& records) override;
    void MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) override;
    void AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) override;
    void AddLog(const std::string& text, checking::TLogColour colour) override;
    void ClearAccountLog(int32_t accountId) override;
    void ClearAllAccountsLog() override;
    uint16_t GetMaxCheckingThreadCount() override { return maxChecks; }
    void EnableExit(bool enabled) override { exitEnabled = enabled; }
    void SetCheckStatePanelText(const std::string& text) override { statePanelText = text; }
    void UpdateTrayState(bool checking) override { trayChecking.push_back(checking); }
    void NotifyNewMail(const checking::TCheckAccountResults& results) override { notified.push_back(results); }
    void UpdateToolbar() override { ++toolbarUpdates; }
    void StopAllChecks() override { ++stopAllCalls; }
    bool IsHiddenInTray() override { return hiddenInTray; }
    bool IsNewMailPromptOpen() override { return promptOpen; }
    void AddNewMailPromptLine(const std::string& text) override;
    void SetNewMailPromptAutoCloseEnabled(bool enabled) override { promptAutoClose = enabled; }
    bool GetNewMailPromptAllowed() override { return promptAllowed; }
    void SetNewMailPromptAllowed(bool allowed) override { promptAllowed = allowed; }

    // The lines of an account's tab (or of All Accounts with -1), in order.
    std::vector<LogLine> Lines(int32_t accountId) const;
    bool HasLine(int32_t accountId, const std::string& text, checking::TLogColour colour) const;
    std::string Dump(int32_t accountId) const;

    // Which callbacks ran, in order ("add", "killed", "remove", "flag").
    std::vector<std::string> callbacks;
    // How many records each AddNewMessages was offered, appended or not.
    std::vector<size_t> rowsOffered;
    std::map<int32_t, checking::TFolderCounters> counters;
    std::vector<std::string> promptLines;
    bool promptOpen = false;
    bool promptAllowed = true;
    bool promptAutoClose = false;
    bool hiddenInTray = false;
    bool exitEnabled = true;
    uint16_t maxChecks = 10;
    std::string statePanelText;
    std::vector<bool> trayChecking;
    std::vector<checking::TCheckAccountResults> notified;
    int toolbarUpdates = 0;
    int stopAllCalls = 0;
    // An account line holding this text fails (once) as a window that
    // cannot take it would; empty: none fails.
    std::string failLineWith;

private:
    mutable std::mutex lock_;
    std::vector<LogLine> lines_;
};

}  // namespace testsupport
