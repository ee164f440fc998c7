#pragma once
// What the main window keeps of one account while it shows it: the account's
// log tab, the inbox file the window itself holds open and the folder
// counters (authoritative while the program runs); its schedule is the
// window's TCheckSchedule's. The entry with id -1 stands for all accounts: it
// holds the sums of the counters and never an inbox.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "filtering/InboxFile.h"
#include "records/AccountsFile.h"

class QTextEdit;
class QWidget;

namespace app {

class TfrmMain;

class TAccountInfo {
public:
    // All Accounts (id -1): a log tab with the caption.
    TAccountInfo(TfrmMain& window, int32_t id, const std::string& caption);
    // An account of the accounts file: its log tab.
    TAccountInfo(TfrmMain& window, const records::TAccountRecord& record);
    // Removes the log tab, closes a held inbox (its counters are not
    // written) and leaves the list of opened inboxes.
    ~TAccountInfo();
    TAccountInfo(const TAccountInfo&) = delete;
    TAccountInfo& operator=(const TAccountInfo&) = delete;

    // The account's inbox, opened when it is not held. Opening one while the
    // window holds its limit of inboxes closes the one opened first, after
    // writing its counters. nullptr for All Accounts.
    filtering::TInboxFile* GetInboxFile();
    // Closes a held inbox without writing the counters.
    void CloseInboxFile();
    // Writes the counters into the inbox header and flushes the file.
    void SaveCounters();

    // The common part of both constructors: the id, no inbox, the counters
    // 0, and a new log tab appended as the last page.
    void InitLog(int32_t id, const std::string& caption);

    int32_t Id = -1;
    // The tab page on the check-status pane and the log edit filling it.
    QWidget* LogPage = nullptr;
    QTextEdit* LogEdit = nullptr;
    std::unique_ptr<filtering::TInboxFile> HeldInboxFile;
    // Per folder: 0 inbox, 1 deleted, 2 killed.
    filtering::TFolderCounts TotalCount{};
    filtering::TFolderCounts UnreadCount{};

private:
    TfrmMain& window_;
};

// The accounts whose inbox the window holds open, oldest opening first (one
// list for the whole program).
extern std::list<TAccountInfo*> OpenedInboxList;

}  // namespace app
