#pragma once
// What the checking engine calls on the main window, routed to the part of
// the window that does the work: the mail state with the shown rows, the
// check-status pane, the tray, the new-mail window and the check manager.
// The window owns one and registers it with checking::SetMainWindow.
#include <cstdint>
#include <string>

#include "checking/MainWindowServices.h"

namespace app {

class TfrmMain;

class TWindowServices : public checking::TMainWindowServices {
public:
    explicit TWindowServices(TfrmMain& window) : window_(window) {}

    void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record) override;
    void MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) override;
    void AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) override;
    void AddLog(const std::string& text, checking::TLogColour colour) override;
    void ClearAccountLog(int32_t accountId) override;
    void ClearAllAccountsLog() override;
    void CheckFinished() override;
    uint16_t GetMaxCheckingThreadCount() override;
    void EnableExit(bool enabled) override;
    void SetCheckStatePanelText(const std::string& text) override;
    void UpdateTrayState(bool checking) override;
    void NotifyNewMail(const checking::TCheckAccountResults& roundResults) override;
    void UpdateToolbar() override;
    void StopAllChecks() override;
    bool IsHiddenInTray() override;
    bool IsNewMailPromptOpen() override;
    void AddNewMailPromptLine(const std::string& text) override;
    void SetNewMailPromptAutoCloseEnabled(bool enabled) override;
    bool GetNewMailPromptAllowed() override;
    void SetNewMailPromptAllowed(bool allowed) override;

private:
    TfrmMain& window_;
};

}  // namespace app
