#pragma once
// The check-status pane beneath the window's panes and the status bar under
// it: a log tab per account (and All Accounts) with its pop-up, the log lines
// the checks write, and the bar's hint and its next-check and check-state
// panels. While a check runs, log lines are held and laid out together with
// the window's other held changes, in short slices (models::THeldLogLines).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/models/HeldLogLines.h"
#include "checking/MainWindowServices.h"

class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QPlainTextEdit;

namespace checking {
class TCheckAccounts;
}

namespace app {

// It serves the checking engine's log (checking::TLogServices).
class TCheckStatusPane : public QObject, public checking::TLogServices {
    Q_OBJECT
public:
    // The window's controls the pane fills (its pop-up's items are found by
    // their names).
    struct TControls {
        QTabWidget* Pages = nullptr;
        QMenu* LogMenu = nullptr;
        QStatusBar* StatusBar = nullptr;
        std::array<QLabel*, 3> Panels{};
    };
    // What the pane asks of the window.
    struct THooks {
        // The log edit of an account in the window (nullptr when it has
        // none); nothing when the account is not in the window.
        std::function<std::optional<QPlainTextEdit*>(int32_t accountId)> LogEditOf;
        // Whether a check runs now.
        std::function<bool()> Checking;
        // New lines wait for the window's held changes to be shown.
        std::function<void()> HeldChangesDue;
        // The log pop-up is about to open on a log edit.
        std::function<void()> MenuOpening;
    };

    TCheckStatusPane(TControls controls, THooks hooks);

    // --- Log tabs ---
    // The line, with the time it is written, for the account's tab (-1 All
    // Accounts); an account not in the window gets none. Never raises.
    void AddLog(int32_t accountId, const std::string& text, checking::TLogColour colour);
    // Empties the tab, held lines included.
    void ClearLog(int32_t accountId);
    // The account of the active log tab (-1 on the All Accounts tab).
    int32_t ActiveLogTag() const;
    // The pages where each account entry puts its log tab.
    QTabWidget* Pages() const { return controls_.Pages; }
    // The log pop-up on the edit's right click.
    void AttachMenu(QPlainTextEdit* edit);
    // The pop-up's items for the active tab.
    void PrepareMenu(bool anyAccounts, bool updating, const checking::TCheckAccounts& checks);
    // While a check runs, the held lines a slice at a time, each after the
    // window's other events; otherwise all of them now.
    void ShowHeldLines();

    // --- Status bar ---
    // The hint alone, or back to the panels when it is empty.
    void ShowHint(const QString& hint);
    void SetNextCheckText(const std::string& text);
    void SetCheckStateText(const std::string& text);

    // --- The engine's log (All Accounts' tab is id -1) ---
    void AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) override {
        AddLog(accountId, text, colour);
    }
    void AddLog(const std::string& text, checking::TLogColour colour) override { AddLog(-1, text, colour); }
    void ClearAccountLog(int32_t accountId) override { ClearLog(accountId); }
    void ClearAllAccountsLog() override { ClearLog(-1); }
    void SetCheckStatePanelText(const std::string& text) override { SetCheckStateText(text); }

private:
    void AppendLines(int32_t accountId, const std::vector<models::THeldLogLine>& lines);

    TControls controls_;
    THooks hooks_;
    models::THeldLogLines held_;
    // The rest of the held lines follows after the window's other events.
    bool heldLinesDue_ = false;
    // A slice of the held lines (all of them when no check runs); the rest
    // after the window's other events.
    void ShowHeldSlice();
    void ShowHeldSliceSoon();
};

}  // namespace app
