#pragma once
// An account's log tab on the main window's check-status pane, while the
// window shows the account; its mail state is the window's TMailState's and
// its schedule the window's TCheckSchedule's. The tab with id -1 is All
// Accounts'.
#include <cstdint>
#include <string>

class QPlainTextEdit;
class QWidget;

namespace app {

class TfrmMain;

class TAccountLog {
public:
    // A new log tab with the caption, appended as the last page.
    TAccountLog(TfrmMain& window, int32_t id, const std::string& caption);
    // Removes the log tab.
    ~TAccountLog();
    TAccountLog(const TAccountLog&) = delete;
    TAccountLog& operator=(const TAccountLog&) = delete;

    // The tab page on the check-status pane and the log edit filling it.
    QWidget* LogPage = nullptr;
    QPlainTextEdit* LogEdit = nullptr;
};

}  // namespace app
