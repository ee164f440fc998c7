#pragma once
// What the checking engine needs of the main window: the operations that the
// check workers run on the main thread through Synchronize, those that the
// check manager and its rounds call, and the window state they read. The
// real window implements it; tests implement it with a recording double.
// Every operation is called on the main thread only.
#include <cstdint>
#include <string>

namespace filtering {
class TInboxFile;
class TMessageRecord;
}  // namespace filtering

namespace checking {

class TCheckAccountResults;

// Colours of log lines: progress and failures.
enum class TLogColour { clBlue, clRed };

class TMainWindowServices {
public:
    virtual ~TMainWindowServices() = default;

    // The four inbox callbacks of a check worker. The inbox file is the
    // worker's own object, used here while the worker waits. The file changes
    // are those of TInboxUpdates (checking/InboxUpdates.h); an implementation
    // makes them there and then shows them. File failures raise to the caller.
    virtual void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record) = 0;
    virtual void MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) = 0;
    virtual void RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) = 0;
    virtual void SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) = 0;

    // One line (date and time, a blank, the text) in the account's log tab,
    // or in the All Accounts tab. Never raise.
    virtual void AddAccountLog(int32_t accountId, const std::string& text, TLogColour colour) = 0;
    virtual void AddLog(const std::string& text, TLogColour colour) = 0;
    virtual void ClearAccountLog(int32_t accountId) = 0;
    virtual void ClearAllAccountsLog() = 0;
    // A worker ended: what the window held back for it is shown now.
    virtual void CheckFinished() {}

    // The check manager's and the rounds' services.
    // The limit of simultaneous checks, 1 to 100.
    virtual uint16_t GetMaxCheckingThreadCount() = 0;
    virtual void EnableExit(bool enabled) = 0;
    virtual void SetCheckStatePanelText(const std::string& text) = 0;
    virtual void UpdateTrayState(bool checking) = 0;
    virtual void NotifyNewMail(const TCheckAccountResults& roundResults) = 0;
    virtual void UpdateToolbar() = 0;
    virtual void StopAllChecks() = 0;

    // The tray icon's state: true while the window is hidden in the tray.
    virtual bool IsHiddenInTray() = 0;

    // The new-mail window. Open: it exists now. AddNewMailPromptLine creates
    // it when it is not open, shows it and appends the line.
    virtual bool IsNewMailPromptOpen() = 0;
    virtual void AddNewMailPromptLine(const std::string& text) = 0;
    virtual void SetNewMailPromptAutoCloseEnabled(bool enabled) = 0;
    // Set by the manager when a round begins; cleared when the user closes
    // the new-mail window. While clear no new-mail line is added.
    virtual bool GetNewMailPromptAllowed() = 0;
    virtual void SetNewMailPromptAllowed(bool allowed) = 0;
};

// The one main window of the program (none until it exists); main thread only.
TMainWindowServices* MainWindow();
void SetMainWindow(TMainWindowServices* window);

}  // namespace checking
