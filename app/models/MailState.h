#pragma once
// The accounts' mail state while the window shows them: each account's
// folder counters (authoritative while the program runs), the inbox files
// held open with their cap, the counts of a shown view and the buffer the
// window reads records into. Its commands read and write the inbox files
// and return what changed: the rows with their stored read byte or mark word,
// the rows that leave the list, the accounts whose counters moved and the
// files a write did not reach. A write that failed changes no counter and
// leaves its row showing what the file holds. The window shows the result.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/models/FolderKinds.h"
#include "app/models/LocalCommands.h"
#include "app/models/MessageListModel.h"
#include "app/models/WorkerCallbacks.h"
#include "filtering/InboxFile.h"

namespace checking {
struct TInboxRecordState;
}

namespace records {
class TAccountsFile;
class TAccountRecord;
}  // namespace records

namespace app::models {

class TMailState;

// One account's entry: the inbox file held open and the folder counters.
// The entry with id -1 stands for all accounts: it holds the sums of the
// counters and never an inbox.
class TAccountInfo {
public:
    TAccountInfo(TMailState& state, int32_t id);
    // Closes a held inbox (its counters are not written) and leaves the list
    // of opened inboxes.
    ~TAccountInfo();
    TAccountInfo(const TAccountInfo&) = delete;
    TAccountInfo& operator=(const TAccountInfo&) = delete;

    // The account's inbox, opened when it is not held. Opening one while the
    // state holds its cap of inboxes closes the one opened first, after
    // writing its counters. nullptr for All Accounts.
    filtering::TInboxFile* GetInboxFile();
    // Closes a held inbox without writing the counters.
    void CloseInboxFile();
    // Writes the counters into the inbox header and flushes the file.
    void SaveCounters();

    const int32_t Id;
    std::unique_ptr<filtering::TInboxFile> HeldInboxFile;
    // Per folder: 0 inbox, 1 deleted, 2 killed.
    filtering::TFolderCounts TotalCount{};
    filtering::TFolderCounts UnreadCount{};

private:
    TMailState& state_;
};

namespace localcommands {

// A listed row a command works on: its row in the list, its record and the
// row's cached read byte and mark word.
struct TListedRecord {
    int Row = -1;
    int32_t AccountId = -1;
    int32_t RecordPos = -1;
    uint8_t ReadFlag = 0;
    uint16_t MarkWord = 0;
};

// A record judged again: its row shows the new reason and mark word.
struct TRejudgedRecord {
    int32_t AccountId = -1;
    int32_t RecordPos = -1;
    uint16_t MarkWord = 0;
    std::string Reason;
};

// What a command changed, as the window shows it: the rows that show a new
// read byte or mark word (what the file holds after the command, written or
// not), the rows that leave the list, the accounts of every row worked on
// (first met first), the counter changes it made (each on its account and on
// All Accounts), the change of a shown view's counts and the files a write
// did not reach, each once. Re-filtering names its rows by record instead
// (a check may have added or moved rows meanwhile); the workers' reports
// bring new rows (the rows they take away leave apart from this, a slice of
// time at a time).
struct TCommandResult {
    std::vector<std::pair<int, uint8_t>> ReadFlags;
    std::vector<std::pair<int, uint16_t>> MarkWords;
    std::vector<int> LeavingRows;
    std::vector<int32_t> Accounts;
    std::vector<std::pair<int32_t, TCountChange>> Counts;
    int32_t ViewTotal = 0;
    int32_t ViewUnread = 0;
    std::vector<std::string> FailedFiles;

    // Rows found by their record.
    std::vector<TRejudgedRecord> Rejudged;
    // Rows that arrive, into the list in its order.
    std::vector<std::unique_ptr<TMessageRow>> ArrivingRows;
    // The folder view and the shown counts show again (the counts do also
    // for every command that names accounts).
    bool FolderView = false;
    bool CountsChanged = false;
};

enum class TMove { Delete, Undelete };

}  // namespace localcommands

// Runs one step of a longer task (the exit maintenance): a step that raises
// is told by the runner, and the task goes on with the next.
using TRunStep = std::function<void(const std::function<void()>& step)>;

class TMailState {
public:
    using TAccountInfos = std::map<int32_t, std::unique_ptr<TAccountInfo>>;
    using TListedRecord = localcommands::TListedRecord;
    using TCommandResult = localcommands::TCommandResult;

    // The workers' reports are decided and held by reports, which the
    // window shows from.
    explicit TMailState(workercallbacks::TWorkerCallbacks& reports);
    ~TMailState();
    TMailState(const TMailState&) = delete;
    TMailState& operator=(const TMailState&) = delete;

    // --- The open inboxes ---
    void SetOpenInboxLimit(uint16_t limit) { openInboxLimit_ = limit; }
    uint16_t GetMaxOpenedInboxFileCount() const { return openInboxLimit_; }
    // The accounts whose inbox is held open, oldest opening first.
    const std::list<TAccountInfo*>& OpenedInboxes() const { return openedInboxes_; }

    // --- Accounts ---
    // A new entry for the id (-1 All Accounts), replacing the one it had.
    TAccountInfo& AddAccountInfo(int32_t id);
    // The account of the id (nullptr when it has no entry).
    TAccountInfo* AccountInfoOf(int32_t id) const;
    // The ids of the accounts, All Accounts not among them.
    std::vector<int32_t> AccountIds() const;
    // The number of accounts with an entry, All Accounts not counted.
    int32_t AccountCount() const {
        return static_cast<int32_t>(accountInfos_.size() - accountInfos_.count(-1));
    }
    // The records of the ids that may enter: active ones without an entry
    // (All Accounts and ids met before skipped), in the order given.
    std::vector<records::TAccountRecord> EnteringAccounts(const std::vector<int32_t>& ids,
                                                          records::TAccountsFile& accounts) const;
    // The accounts that leave: each with an entry (All Accounts never) has
    // its counters written when the accounts file still holds it, taken off
    // All Accounts' sums, and its entry dropped. Returns the ids that left.
    std::vector<int32_t> RemoveAccounts(const std::vector<int32_t>& ids, records::TAccountsFile& accounts);
    // Delete Account: the account's held inbox is closed, then its record and
    // files are deleted. The entry stays (RemoveAccounts takes it); a record
    // the accounts file keeps names that file.
    localcommands::TCommandResult DeleteAccountRecord(int32_t id);
    // Every entry goes, All Accounts' too.
    void FreeAccountInfos() { accountInfos_.clear(); }

    // --- Counters ---
    // All Accounts' sums afresh, from the inboxes of the active accounts.
    void LoadCounters(records::TAccountsFile& accounts);
    // The account's counters from its inbox header, added to All Accounts.
    void LoadAccountCounters(int32_t id);
    void LoadCountersOf(const std::vector<int32_t>& ids);
    void SaveCounters();
    void SaveAccountCounters(int32_t id);
    // An end that left workers behind: every account but those has its
    // counters written and its held inbox closed (so marked closed cleanly);
    // the inboxes of those stay as they are, for the workers may still use
    // them.
    void SaveAndCloseAllBut(const std::vector<int32_t>& kept);
    // Moves a folder's counters of the account and of All Accounts alike.
    void CountMessages(int32_t id, int status, int32_t total, int32_t unread);
    void CountMessages(int32_t id, const std::vector<localcommands::TCountChange>& counts);
    // The shown view's counts (a view lists records of several folders).
    int32_t ViewTotal() const { return viewTotal_; }
    int32_t ViewUnread() const { return viewUnread_; }
    void ClearViewCounts() { viewTotal_ = viewUnread_ = 0; }
    void MoveViewCounts(int32_t total, int32_t unread) {
        viewTotal_ += total;
        viewUnread_ += unread;
    }

    // --- Reading records ---
    // The buffer records are read into for the window's use.
    filtering::TMessageRecord& MessageBuffer() { return *messageBuffer_; }
    // The record's fields read into into; false (nothing read) when the
    // account has no entry.
    bool ReadRecord(int32_t accountId, int32_t position, uint8_t fields, filtering::TMessageRecord& into);
    // The record read into the buffer; nullptr (nothing read) when its
    // account has no entry or the record is gone.
    const filtering::TMessageRecord* ReadRowRecord(int32_t accountId, int32_t position, uint8_t fields);
    // The rows of the records the selection passes; false when the account
    // has no entry.
    bool ReadMessageRows(int32_t accountId, const folders::TFolderSelection& selection, TMessageRowsRead& into);
    // The part of the record the preview shows. Accounts is empty when the
    // account has no entry; a write that failed names the file.
    TCommandResult WriteChosenPart(int32_t accountId, int32_t position, uint16_t part);

    // --- The message commands (rows in list order; each row's record is
    // read and written in file order and flushed) ---
    // Mark as Read (1) or Unread (0) in a list of that kind: rows whose
    // cached byte already says so are passed over.
    TCommandResult SetItemRead(uint8_t value, int kind, std::vector<TListedRecord> rows);
    // Mark as value (0 normal, else the possible-spam or the spam bit): the
    // stored word is changed, not the row's copy (a worker may have set a
    // flag since the row was read); rows that need no change are passed over.
    TCommandResult SetItemMark(uint16_t value, std::vector<TListedRecord> rows);
    // Delete in a list of that kind, or Move to Inbox. A record gone or
    // moved meanwhile only leaves the list; a row whose write failed stays.
    TCommandResult MoveRecords(localcommands::TMove move, int kind, std::vector<TListedRecord> rows);
    // Empties the deleted (1) or killed (2) folder of the account, or of
    // every account (-1). A folder whose clearing did not reach the file is
    // counted again from what the file holds.
    TCommandResult ClearFolder(int32_t accountId, uint8_t status);

    // --- A worker's report: the inbox written, the counters and the shown
    // view's counts moved, the row held (reports) ---
    void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record,
                       const workercallbacks::TShownNode& shown);
    // Several in one write; false (nothing written or moved) when they could
    // not all be appended.
    [[nodiscard]] bool AddNewMessages(int32_t accountId, filtering::TInboxFile& inbox,
                                      const std::vector<filtering::TMessageRecord*>& records,
                                      const workercallbacks::TShownNode& shown);
    // What the window does with the listed row; the counters have moved.
    workercallbacks::TDeparture MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox,
                                                      int32_t position, const workercallbacks::TShownNode& shown);
    workercallbacks::TDeparture RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position,
                                                   const workercallbacks::TShownNode& shown);
    // Whether the listed row of the record (held rows take the flag here)
    // shows the flag.
    bool SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag,
                        const workercallbacks::TShownNode& shown);

    // --- The exit maintenance ---
    // Packs the accounts, programs, inbox and UIDL files whose deleted share
    // reaches the settings' ratio, and clears the deleted and killed folders
    // the settings ask to, each file as a step of run. Returns the inbox files
    // whose clearing could not be written (their folders are kept).
    std::vector<std::string> CompactFiles(const TRunStep& run);

private:
    friend class TAccountInfo;
    // The inbox of the account; nullptr when it has no entry (or is All Accounts).
    filtering::TInboxFile* InboxOf(int32_t accountId);
    // A record appended by a worker: the counters and the shown view's counts
    // move and its row is held.
    void Arrived(int32_t accountId, const filtering::TMessageRecord& record, const workercallbacks::TShownNode& shown);
    // Visits each row in file order with its account's inbox (nullptr when
    // none), the row's account noted in the result first.
    using TVisitRow =
        std::function<void(const TListedRecord& row, filtering::TInboxFile* inbox, TCommandResult& result)>;
    TCommandResult EachInFileOrder(std::vector<TListedRecord> rows, const TVisitRow& visit);
    // A record left its folder (old: its state before): the counters move
    // as decide says.
    using TDecideDeparture = workercallbacks::TDeparture (workercallbacks::TWorkerCallbacks::*)(
        int32_t accountId, const localcommands::TStoredState& before, const workercallbacks::TShownNode& shown);
    workercallbacks::TDeparture Departed(int32_t accountId, const checking::TInboxRecordState& old,
                                         const workercallbacks::TShownNode& shown, TDecideDeparture decide);
    // A write went through: the counters and the shown view's counts move.
    void Count(TCommandResult& result, int32_t id, const std::vector<localcommands::TCountChange>& counts,
               int32_t viewTotal, int32_t viewUnread);

    workercallbacks::TWorkerCallbacks& reports_;
    uint16_t openInboxLimit_ = 10;
    // Declared before the entries, which leave it as they go.
    std::list<TAccountInfo*> openedInboxes_;
    TAccountInfos accountInfos_;
    std::unique_ptr<filtering::TMessageRecord> messageBuffer_;
    int32_t viewTotal_ = 0;
    int32_t viewUnread_ = 0;
};

}  // namespace app::models
