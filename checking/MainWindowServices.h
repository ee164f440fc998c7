#pragma once
// What the checking engine needs of the main window, by role: the mail
// state (the operations that the check workers run on the main thread
// through Synchronize), the log, the new-mail notices and the check limits
// (what the check manager and its rounds call and read). The window's
// collaborators that do the work serve them. Every operation is called on
// the main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace filtering {
class TInboxFile;
class TMessageRecord;
}  // namespace filtering

namespace checking {

class TCheckAccountResults;

// Colours of log lines: progress and failures.
enum class TLogColour { clBlue, clRed };

// The workers' inbox callbacks: the mail state changes the file, the window
// shows the rows. The inbox file is the worker's own object, used here while
// the worker waits. The file changes are those of TInboxUpdates
// (checking/InboxUpdates.h); an implementation makes them there and then
// shows them. File failures raise to the caller.
class TMailStateServices {
public:
    virtual ~TMailStateServices() = default;
    virtual void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record) = 0;
    // The records of a row of arrivals, appended in one write
    // (TInboxUpdates::AddNewMessages) and then shown as AddNewMessage shows
    // one. False, with nothing written or shown, when they could not all be
    // appended; the worker then adds them one by one. This one appends none.
    virtual bool AddNewMessages(int32_t accountId, filtering::TInboxFile& inbox,
                                const std::vector<filtering::TMessageRecord*>& records) {
        return false;
    }
    virtual void MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) = 0;
    virtual void RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) = 0;
    virtual void SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) = 0;
    // The record's kill is pending on the server (bits, as
    // TInboxUpdates::SetKillPending writes them), or no longer (0); a window
    // shows its row so. False when the mark could not be written. This one
    // only writes it.
    virtual bool SetKillPending(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint16_t bits);
    // A worker ended: what the window held back for it is shown now.
    virtual void CheckFinished() {}
};

// The log: one line (date and time, a blank, the text) in the account's log
// tab, or in the All Accounts tab, and the check state's text in the status
// bar. Never raise.
class TLogServices {
public:
    virtual ~TLogServices() = default;
    virtual void AddAccountLog(int32_t accountId, const std::string& text, TLogColour colour) = 0;
    virtual void AddLog(const std::string& text, TLogColour colour) = 0;
    virtual void ClearAccountLog(int32_t accountId) = 0;
    virtual void ClearAllAccountsLog() = 0;
    virtual void SetCheckStatePanelText(const std::string& text) = 0;
};

// The new-mail notices: the tray icon's state and the new-mail window.
class TNewMailServices {
public:
    virtual ~TNewMailServices() = default;
    virtual void UpdateTrayState(bool checking) = 0;
    virtual void NotifyNewMail(const TCheckAccountResults& roundResults) = 0;
    // True while the window is hidden in the tray.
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

// The check limits: how many checks may run at once, and what the window
// allows while they run.
class TCheckLimitServices {
public:
    virtual ~TCheckLimitServices() = default;
    // The limit of simultaneous checks, 1 to 100.
    virtual uint16_t GetMaxCheckingThreadCount() = 0;
    virtual void EnableExit(bool enabled) = 0;
    virtual void UpdateToolbar() = 0;
    virtual void StopAllChecks() = 0;
};

// Who serves each role while the main window exists.
struct TWindowServiceRoles {
    TMailStateServices* mailState = nullptr;
    TLogServices* log = nullptr;
    TNewMailServices* newMail = nullptr;
    TCheckLimitServices* checkLimits = nullptr;
};

// The services of the one main window of the program, by role (each null
// until the window exists); main thread only.
TMailStateServices* MailStateServices();
TLogServices* LogServices();
TNewMailServices* NewMailServices();
TCheckLimitServices* CheckLimitServices();
// Registers the window's services (none: the window is gone).
void SetWindowServices(const TWindowServiceRoles& services);

}  // namespace checking
