#pragma once
// One check of one account on a thread of its own: opens the account's
// inbox, UIDL store and filters file, logs on to the POP3 server (through the
// mail proxy when one is set), lists the messages, walks them from the
// highest number down (kill what the request lists, skip known UIDLs unless
// asked to retrieve them again, retrieve, judge, kill, complain, store),
// marks the listed kills it did not meet, sends the queued complaints and
// forwards, logs off, retries failed kills on a fresh connection, and reports
// its end on the main thread.
//
// Created on the main thread by the check manager (Start), which hands the
// start of its thread to the thread kept for starting (StartAside) and returns
// with the check under way. Its end handler runs on the main thread and hands
// the thread to the thread kept for joining (JoinAside); there the object is
// deleted once its thread has ended. Everything the worker shows or changes in
// the main window runs on the main thread: log lines and new messages' records
// handed over without waiting, in order, the rest through Synchronize. The
// manager may ask it to stop (Terminate) and, when it does not stop in time,
// shut its connections down (ShutdownConnections), and when even that does
// not end it, let go of it (Abandon); all from the main thread.
#include <atomic>
#include <exception>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checking/CheckAccountParas.h"
#include "checking/CheckAccountResults.h"
#include "checking/CheckSettings.h"
#include "checking/ComplaintRecipients.h"
#include "checking/MainWindowServices.h"
#include "checking/ParseAhead.h"
#include "checking/Synchronize.h"
#include "checking/WriteBehind.h"
#include "filtering/MessageRecord.h"
#include "platform/MailMessage.h"
#include "platform/Socks.h"
#include "records/AccountsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Locks.h"

namespace filtering {
class TInboxFile;
}  // namespace filtering

namespace records {
class TUidlFile;
}  // namespace records

namespace platform {
class TSmtpClient;
struct TSmtpMessage;
}  // namespace platform
namespace netlib {
class TBWKSMTPRelay;
}

namespace checking {

class TIdPOP3;
class TCheckFilters;
class THeldOpenFiles;

// UIDLs with a number each, a UIDL as often as it is added: one table of
// slots (open addressing) over one buffer of texts. A check keeps a whole
// mailbox's UIDLs in it, so that building, looking up and freeing it costs
// no allocation per UIDL.
class TUidlTable {
public:
    void Add(std::string_view uidl, int32_t value);
    // The smallest value kept for the UIDL; -1 when it has none.
    int32_t Lowest(std::string_view uidl) const;
    bool Contains(std::string_view uidl) const { return Lowest(uidl) >= 0; }
    // Drops every entry of the UIDL with that value.
    void Remove(std::string_view uidl, int32_t value);
    void Clear();
    // Room for that many entries, made once, so that an empty table filled
    // from a store of known size never grows by copying.
    void Reserve(size_t entries);

private:
    static constexpr int32_t kEmpty = -1;
    static constexpr int32_t kRemoved = -2;
    struct TSlot {
        uint64_t hash = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        int32_t value = kEmpty;
    };
    bool Matches(const TSlot& slot, uint64_t hash, std::string_view uidl) const {
        return slot.hash == hash && slot.length == uidl.size() &&
               std::string_view(texts_).substr(slot.offset, slot.length) == uidl;
    }
    void Grow();

    std::string texts_;
    std::vector<TSlot> slots_;
    size_t taken_ = 0;  // slots not empty, the removed ones among them
};

// The first active record of each UIDL in a UIDL store, with the later ones
// behind it, kept up to date on every append and delete: the store's own
// first-match look-up without a scan of the file per message.
class TUidlIndex {
public:
    void Build(records::TUidlFile& file);
    int32_t Find(const std::string& uidl) const { return positions_.Lowest(uidl); }
    void Added(const std::string& uidl, int32_t position) {
        if (position >= 0) positions_.Add(uidl, position);
    }
    void Deleted(const std::string& uidl, int32_t position) { positions_.Remove(uidl, position); }
    void Clear() { positions_.Clear(); }

private:
    TUidlTable positions_;
};

// New file names in a folder as records::MakeUniqueFileName gives them (the
// name, then name_1, name_2, ... the first that is not there), without
// testing again the ones taken since: a check that saves many attachments
// under the same name tests each candidate once, not once per attachment.
// A file this check deletes is told back, so that its name is given again.
class TUniqueNames {
public:
    std::string Make(const std::string& folder, const std::string& name);
    void Freed(const std::string& path);

private:
    // By folder and name: the first suffix not known to be taken (0: the bare name).
    std::unordered_map<std::string, long long> next_;
};

class TCheckAccount {
public:
    // Main thread: reads the account from the open accounts file, announces
    // the check, clears the account's log tab and starts the thread, which
    // keeps `held` (the files it opens, opened first on the main thread)
    // until it has ended (none: the worker opens its files first itself, as
    // the worker's own tests have it). The thread is started aside (see
    // StartAside): a check the system finds no room for, even after the
    // retries, ends as a failed check with a red line saying so. Raises when
    // the account cannot be read, or where the thread had to be started here
    // and could not (nothing then runs and the caller keeps no object).
    static TCheckAccount* Start(TCheckAccountOwner& owner, records::TAccountsFile& accounts, const TCheckAccountParas& request,
                                std::shared_ptr<THeldOpenFiles> held = nullptr);

    // Main thread: the red line in the All Accounts tab for a request whose
    // check could not be started (the manager gives up after its retries).
    static void ReportCannotStart(int32_t accountId, const std::string& reason);

    // Main thread: ask the worker to stop at its next stop test.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Main thread: shuts the worker's open connections down at once, so that
    // a pending network call fails; the worker still ends by itself.
    void ShutdownConnections();
    // Main thread: the owner lets go of a check that does not end. The
    // check reaches the owner no more (which may be gone by then): its end,
    // if it ever comes, tells it nothing, and the object is still deleted
    // once its thread has ended.
    void Abandon();

    int32_t AccountId() const { return accountId_; }
    bool ChecksMail() const { return checkMail_; }

private:
    // A DELE of the open POP3 session. The server carries it out only when
    // the session ends with a QUIT that it acknowledges, so the inbox and the
    // UIDL store change (and the kill counts) only then.
    struct TSessionKill {
        // Pending: a kill an earlier check left pending on a stored record.
        enum class TKind { Listed, Filter, Retry, Pending };
        TKind kind = TKind::Listed;
        std::string uidl;
        int number = 0;             // the number the message had in the walk
        int32_t uidlPosition = -1;  // the UIDL record that goes with the kill
        int32_t inboxIndex = -1;    // the stored record that becomes killed
        int32_t oldIndex = -1;      // a message retrieved again and not kept: its old record goes
        bool hasEntry = false;      // listed: the request's kill entry, and the position it gave
        int32_t entryPosition = -1;
        bool retrieveAgain = false;
        uint8_t verdict = 0;  // filter kill: what the retry needs
        uint16_t mask = 0;
        bool byUser = false;  // pending: a kill a request listed, not a filter's
    };
    // A message a filter judged to be killed, from the verdict to the
    // DELE's answer. With a server that pipelines the DELE goes out without
    // waiting: the message's record and spam addresses wait here for it.
    struct TFilterKill {
        int number = 0;
        std::string uidl;
        int32_t uidlPosition = -1;
        bool retrieveAgain = false;
        uint8_t verdict = 0;
        uint16_t recipients = 0;
        bool keepCopy = false;   // a copy is stored before the DELE
        int32_t oldIndex = -1;   // retrieved again: the record it had
        int32_t storedAt = -1;   // where the copy was stored
        filtering::TMessageRecord record;
        TSpamAddresses spamAddresses;
    };
    // A copy of a message to be killed, handed to the main thread to be
    // stored in turn with the other records; its DELE goes out once the copy
    // is in place. done and uidlPosition are set under posted_.mutex.
    struct TStoredCopy {
        bool done = false;
        int32_t uidlPosition = -1;
    };
    struct TCopyAhead {
        TFilterKill kill;
        std::shared_ptr<filtering::TMessageRecord> record;
        std::shared_ptr<TStoredCopy> stored;
    };
    struct TFailedKill {
        std::string uidl;
        int number = 0;
        bool retrieveAgain = false;
    };

    TCheckAccount(TCheckAccountOwner& owner, records::TAccountsFile& accounts, const TCheckAccountParas& request);
    ~TCheckAccount();

    // The thread body and its phases.
    void Run();
    // The thread's body when no thread could be started for it: the check
    // ends as one that failed at once, on the thread that tried. It ends also
    // when its red line cannot be shown; nothing leaves it but a failure of
    // the end's own hand-over.
    void RunUnstarted(std::exception_ptr cause);
    // The last of either body: hands the end over to the main thread.
    void End();
    void Execute();
    bool OpenFiles();
    bool MainPhase();  // false when it ended early (stop, failure)
    void ProcessMessage(int n);
    // DELE of message n in the open session: false when the server refused
    // it or the connection failed.
    bool DeleteOnServer(int n);
    void ListedKill(int n, const std::string& uidl, int32_t uidlPosition, uint8_t killAction, uint16_t mask);
    // A DELE of a stored message (listed, or a failed kill retried) in the
    // session: the record it marks once committed, and the automatic mail
    // its action asks for.
    void AddStoredKill(TSessionKill kill, uint8_t action, uint16_t mask);
    // Retrieves message n, judges it, and stores or kills it.
    void JudgeAndStore(int n, const std::string& uidl, int32_t uidlPosition, bool retrieveAgain, uint8_t mode,
                       int32_t lines, uint16_t mask);
    // Retrieves message n into the current record; false after the red line
    // of a failed retrieval or attachment.
    bool RetrieveMessage(int n, const std::string& uidl, bool retrieveAgain, uint8_t mode, int32_t lines);
    // The filters' verdict on the current record as the settings let it stand.
    uint8_t FinalVerdict(uint16_t& recipients);
    // The record's status and kind by the verdict, and the counts it adds to.
    void MarkByVerdict(uint8_t verdict, bool retrieveAgain);
    // Sends the DELE of a judged message (ahead, where the server pipelines).
    void KillJudged(TFilterKill kill);
    void SendKill(TFilterKill kill);
    void SendCopiesAhead(bool all);
    // What the DELE's answer makes of the kill: a session kill, or a failed
    // one (stored as spam, retried later).
    void FinishFilterKill(const TFilterKill& kill, bool deleted);
    // The kills whose DELE answers have come; all: every one, the answers
    // still on their way read first (a DELE never answered did not delete).
    void SettleKillsAhead(bool all);
    // Retrieves message n into raw; false when it failed, with why in failure
    // when it raised.
    bool Fetch(int n, uint8_t mode, int32_t lines, std::exception_ptr& parseFailure, std::exception_ptr& failure);
    // False, after the one line of the check that says so, when the inbox
    // takes no more records: the walk then fetches nothing, and the mail
    // stays on the server.
    bool InboxHasRoom();
    // The red line of a record that could not be stored; "" for a full inbox
    // or a failed write of the disk that was told already.
    std::string StoreFailureLine(std::exception_ptr failure);
    // A write of the inbox or the UIDL store failed at the system (a full
    // disk, one switched read-only): the check stores no more and fetches
    // nothing more, and says so once. The line; "" once told. Any thread.
    std::string StoreStopped(const std::string& fileName, int error);
    // The line that stopped the store: kept as the stop line, for the
    // summary, and in the trouble-shooting log when asked. Any thread.
    void TellStop(const std::string& line);
    // Once a store failed for lack of room (in this run, in any check):
    // whether the mail folder's disk has room for a message of that listed
    // size beside what is fetched and not yet stored. When it has not and
    // `stop` is set, the check stores and fetches no more and says so once.
    // Worker.
    bool RoomToFetch(int64_t size, bool stop = true);
    // Message n's retrieval was sent ahead already: its answer is on its way.
    bool SentAhead(int n) const;
    // A store failed for lack of room in this run: from then on every check
    // looks at the free space before it fetches (RoomToFetch).
    static std::atomic<bool>& NoRoomMet();
    // The red line of a UIDL that could not be stored for message n, the
    // UIDL store's write failing with `error` (0: not at the system).
    std::string UidlFailureLine(int n, int error);
    // The retrieval command for a message of the size (RETR or TOP by the mode).
    std::string FetchCommand(int n, uint8_t mode, int32_t lines, uint32_t size) const;
    // With a server that pipelines: sends ahead the retrievals of the
    // messages after n that the walk will ask for, a window of them at a time.
    void FillWindow(int n);
    // The retrieval the walk will make for message n, as far as it can be
    // told before the walk reaches it; empty when none (or not known).
    std::string PlannedCommand(int n) const;
    // The message's size: from the listing read at the start, else LIST n.
    // -1 after the red line of an unknown size.
    int MessageSize(int n);
    // False when an attachment could not be saved (the files saved for the
    // message are deleted again).
    bool BuildRecord(const std::string& uidl);
    // Worked out on a parsing thread: the decoded headers, and the
    // attachments written to files that BuildRecord names in turn.
    static TPreparedMessage PrepareMessage(const platform::TMailMessage& message, const std::string& attachmentFolder);
    // Appends the current record to the inbox and its UIDL to the UIDL store
    // (a message retrieved again replaces its old record instead). Either
    // both are stored or neither: a failure is a red line and an error.
    // The store waits for the main thread's append, and the record's
    // position is known on return.
    bool StoreRecord(int n, const std::string& uidl, bool retrieveAgain, int32_t oldIndex, int32_t& storedAt);
    // The same for a new message whose position nobody needs: the record and
    // its UIDL are handed to the main thread and the walk goes on. They are
    // appended in the order they were handed over, after the log lines shown
    // before them; what became of them (a red line, a count taken back, the
    // UIDL's position) reaches the worker at its next WaitForStores.
    std::shared_ptr<filtering::TMessageRecord> PostRecord(int n, const std::string& uidl,
                                                          std::shared_ptr<TStoredCopy> copy = nullptr,
                                                          std::string storedLine = std::string());
    // Waits until every record handed over is appended (or failed) and takes
    // in what became of them. Called before the worker touches the inbox or
    // the UIDL store, needs a position, or ends the session.
    void WaitForStores();
    void DeleteSavedAttachments();
    void DeleteUidlRecord(const std::string& uidl, int32_t position);
    uint8_t Judge(int32_t& filterId, std::string& reason, uint16_t& mask);
    void MarkUnmetKills();
    // Kills earlier checks left pending on stored records: met in the walk,
    // the DELE goes out again; not on the server after a whole walk, the
    // kill was committed and the record is marked killed.
    void ReadPendingKills();
    void RetryPendingKill(int n, const std::string& uidl, int32_t uidlPosition, int32_t position, uint16_t kind);
    void MarkGonePendingKills();
    // Notes on the stored record that its kill is pending, before the DELE;
    // false (with the red line of a failed kill) when that did not reach the file.
    bool MarkKillPending(int n, int32_t position, uint16_t bits);
    // On the main thread: writes the stored record's pending kill (0: none),
    // through the window when there is one, which shows the row so.
    bool WriteKillPending(int32_t position, uint16_t bits);
    void SendQueuedComplaints();
    void SendQueuedForwards();
    void RetryFailedKills();
    bool CancelTest();
    void FreeConnections(bool quit);
    // The account's server time-out; 0 for the connection's default.
    int ServerTimeoutMs() const;

    // Log-on and listing helpers.
    void SetPop3Properties();
    void CreateSocksProxy();
    void RetrieveUidlList(int messageCount);
    // Whether the walk may retrieve a message and so needs the sizes: a
    // listed UIDL the store does not know, a retrieval asked for, or no
    // usable UIDL listing.
    bool WalkNeedsSizes() const;
    std::string GetMessageUidl(int n);

    // Outgoing mail.
    void PrepareSmtp(bool useRelay);
    bool ConnectSmtpServer();
    bool PrepareRelay();
    bool IsSmtpReady(bool useRelay) const;
    // The mails sent (one per mask bit that yields recipients); failed tells
    // whether one of them could not be sent.
    int SendAutoComplaint(const records::TComplaintsFile& tmpl, uint16_t mask, bool useRelay, bool isError, bool& failed);
    bool SendComplaintMessage(bool isError, const records::TComplaintsFile& tmpl, bool useRelay, const std::string& recipient);
    bool ForwardMessage(const std::string& to, const std::string& cc, bool useRelay, bool asReport,
                        bool withAttachments);
    // The automatic mail after a kill of action 4 or 5: the mark bits earned.
    uint16_t AutoMailAfterKill(uint8_t action, uint16_t mask);
    bool SendBuilt(const platform::TSmtpMessage& message, bool useRelay, int startId, int failId,
                   const std::string& filling);
    void BuildFromTemplate(const records::TComplaintsFile& tmpl, platform::TSmtpMessage& message) const;
    // The spam's addresses for an automatic mail about a stored message.
    void TakeSpamAddressesFromRecord();
    // Reads the stored record at the position into the current record; a
    // position without a record is a red line and an error.
    bool ReadStoredRecord(int32_t position);
    // The automatic mail about a killed message that is stored at the
    // current inbox index, and the mark it earns.
    void MailAboutStoredKill(uint8_t action, uint16_t mask);
    // After the session ended: each DELE of it took effect (committed) or not.
    void SettleSessionKills(bool committed);
    void CommitKill(const TSessionKill& kill);
    void KeepUncommittedKill(const TSessionKill& kill);
    bool HasSessionKill(const std::string& uidl) const;

    // Synchronized calls into the main window.
    void ShowStatus();
    void ShowErrorStatus();
    // fetchLine: the line of a retrieval, not shown once the check has
    // told that it stores no more.
    void ShowStatusLine(TLogColour colour, bool fetchLine = false);
    void ShowLine(const std::string& text, bool error, bool fetchLine = false);
    // Why the connect, the log-on or a retrieval failed, in the account's log (and in
    // "TroubleShooting.log" when asked); the summary keeps its own line.
    // Returns the cause's line ("Cause: ...").
    std::string ReportFailureCause(std::exception_ptr failure);
    // The summary's text for a refused log-on: the reason the server gave
    // (an RFC 2449 response code), APOP without a time stamp, a closed
    // connection, or the plain refusal.
    static int LogOnRefusalText(std::exception_ptr failure);
    // The record appended to the inbox and, with `uidl`, the UIDL to the
    // UIDL store right after it, in one main-thread call. Raises when the
    // record is not appended. Returns the UIDL's position, or -1 when it was
    // not appended: the record is then removed again in the same call, and
    // `removal` holds why when that failed too.
    int32_t AddMessageToInbox(const std::string* uidl, std::string& removal);
    // The body of that call, on the main thread, for the given record.
    int32_t AppendRecordAndUidl(filtering::TMessageRecord& record, const std::string* uidl, std::string& removal);
    void MessageKilledOnServer();
    void RemoveOldInboxMessage();
    void UpdateMessageFlags();
    void SynchronizeRecordStep(const std::function<void()>& step);

    // The end of the check, on the main thread: the summary (ReportEnd),
    // and whatever that raised, the hand-over of the results to the owner
    // (unless it let go of the check).
    void CheckAccountTerminate();
    // The UIDL store of an empty mailbox, the summary lines, the new-mail
    // window, the account's event sounds and programs.
    void ReportEnd();
    // Whether the session's deletions may be committed: the data folder the
    // program holds is not deleted, nor the inbox or the UIDL store the
    // check writes. The records of what the server deletes must be there.
    bool RecordsInPlace() const;
    // Before the QUIT that commits the session's deletions: the inbox's and
    // the UIDL store's data and their folder's entries (a file made since
    // its last sync) forced to the disk, one sync each. Empty when they are
    // there; else the line that names the file and the system's reason.
    std::string SyncRecords();
    // The attachment files this check saved since they were last synced:
    // their data forced to the disk, and the folders their names are in
    // added to `folders` (deepest first) for the caller to sync. Empty when
    // they are there; else the line of `text` with the file and the reason.
    std::string SyncSavedAttachments(std::vector<std::string>& folders, int text);
    // Forces the folders' entries to the disk, in order; the first failure
    // as a line of `text` (file, reason), else empty.
    static std::string SyncFolders(const std::vector<std::string>& folders, int text);
    // After a committed QUIT: the kill marks and the removed UIDLs reach the
    // disk now, one sync per file, not at the program's end.
    void SyncKillMarks();
    // What a session without deletions saved reaches the disk at its end.
    void SyncLeftAttachments();
    void AddLog(const std::string& text);
    void AddErrorLog(const std::string& text);

    TCheckAccountOwner& owner_;
    std::shared_ptr<const TCheckSettings> settings_;
    int32_t accountId_;
    TCheckAccountParas request_;
    records::TAccountRecord account_;
    std::string statusText_;
    TCheckAccountResults results_;
    // What the message about to be stored was counted as (a verdict's
    // counter and the new messages); taken back when the store fails, so the
    // summary counts only stored messages.
    struct TCountedStore {
        int32_t* counter = nullptr;
        bool newMessage = false;
    } countedStore_;
    bool checkMail_ = false;
    int logOnRefusal_ = 0;  // the account tab's text of a refused log-on
    std::string connectCause_;  // why the connection failed, for the all-accounts line
    int32_t currentInboxIndex_ = -1;
    uint8_t messageFlag_ = 0;
    bool connectionGuard_ = false;
    std::unique_ptr<filtering::TInboxFile> inbox_;
    // The inbox was full at the start or an append found it full (set by the
    // main thread's appends too); the check has said so.
    std::atomic<bool> inboxFull_{false};
    std::atomic<bool> inboxFullTold_{false};
    // A store failed at the system (StoreStopped); told once.
    std::atomic<bool> storeFailed_{false};
    std::atomic<bool> storeFailedTold_{false};
    // The lines of a failed store and of records that did not reach the disk,
    // told once each: the all-accounts summary repeats them. Written once by
    // whoever tells them, read by the end after the worker is done.
    std::vector<std::string> diskFailures_;
    platform::TMutex diskFailuresMutex_;
    // The line that stopped the store (under diskFailuresMutex_), and on the
    // main thread whether it is shown in the log: the retrieval lines handed
    // over after it are not.
    std::string stopLine_;
    bool stopLineShown_ = false;
    // This check's walk looks at the free space before it fetches.
    bool spaceGate_ = false;
    // Why BuildRecord could not save an attachment (errno; 0 when not at the
    // system), and the file.
    int attachmentError_ = 0;
    std::string attachmentFile_;
    // The errno of the UIDL store's last failed append (main thread, read by
    // the worker after its synchronous store).
    int uidlWriteError_ = 0;
    std::unique_ptr<records::TUidlFile> uidlFile_;
    std::unique_ptr<TCheckFilters> filters_;
    TUidlIndex uidlIndex_;
    // The index being built while the connection is made and the server
    // answers the log-on; WaitForIndex before its first use.
    std::future<void> indexBuilt_;
    void WaitForIndex();
    filtering::TMessageRecord record_;
    // Log lines and new records for the main thread, in order.
    TMainThreadQueue toMain_;
    // The records handed to the main thread and not yet appended, and what
    // became of those that were; shared by the worker and the main thread.
    struct TStoreOutcome {
        std::string uidl;
        int32_t uidlPosition = -1;
        std::vector<std::string> redLines;
        TCountedStore counted;
    };
    struct TPostedStores {
        platform::TMutex mutex;
        std::condition_variable_any changed;
        int pending = 0;
        int64_t bytes = 0;
        std::vector<TStoreOutcome> done;
    } posted_;
    // A record handed to the main thread, with what its append needs, or
    // (no record) a log line.
    struct TPostedEntry {
        std::shared_ptr<filtering::TMessageRecord> record;
        int n = 0;
        int64_t bytes = 0;
        TStoreOutcome outcome;
        std::shared_ptr<TStoredCopy> copy;
        std::string storedLine;
        std::string line;
        TLogColour colour = TLogColour::clBlue;
        bool fetchLine = false;
    };
    // Records and log lines handed over in a row: the records are appended
    // together, the lines shown in their places. The worker (the only one to
    // add) fills the next entry and then counts it in `published`; the main
    // thread takes the row by setting `published` to -1 and handles the
    // entries counted so far. Neither waits for the other.
    struct TPostedRow {
        // A row handled in one call of the main thread stays short.
        static constexpr int kSlots = 8;
        std::unique_ptr<TPostedEntry> entries[kSlots];
        std::atomic<int> published{0};
    };
    // The worker's own thread: rows are used there alone.
    std::atomic<std::thread::id> workerThread_{};
    // Worker only: the row last handed over, open to further entries while
    // the worker has handed nothing else over since (rowHandedAt_).
    std::shared_ptr<TPostedRow> openRow_;
    uint64_t rowHandedAt_ = 0;
    // Worker: the entry joins the open row, or starts a row handed over.
    void PostEntry(std::unique_ptr<TPostedEntry> entry);
    // Main thread: appends a row's records (together where it can) and shows
    // the lines; then tells the worker what became of the records.
    void TakeUpPostedRow(const std::vector<TPostedEntry*>& row);
    // One record as it is appended alone.
    void AppendPostedRecord(TPostedEntry& posted);
    // A record that could not be stored: its red line, its saved files gone.
    void NotStored(TPostedEntry& posted, std::exception_ptr failure);
    // Takes back a record whose UIDL could not be stored; the failure to do
    // so as a line, empty when it went.
    std::string RemoveRecordWithoutUidl(const filtering::TMessageRecord& record);
    // The records and their UIDLs in one write each; false, with nothing
    // stored, when the records could not all be appended together.
    bool AppendPostedTogether(std::vector<TPostedEntry*>& records);
    std::unique_ptr<TIdPOP3> pop3_;
    // Starts writing the inbox's new records to the disk during the walk.
    std::unique_ptr<TWriteBehind> writeBehind_;
    std::unique_ptr<platform::TMailMessage> incoming_;
    // Worked out beside incoming_ on its parsing thread (PrepareMessage);
    // empty when not.
    TPreparedMessage incomingPrepared_;
    std::unique_ptr<platform::TSmtpClient> smtp_;
    std::unique_ptr<netlib::TBWKSMTPRelay> relay_;
    std::optional<platform::TSocksInfo> socks_;
    bool receivedLists_ = false;
    // The server's UIDL listing: UIDL and message number, and the first line of each number.
    std::vector<std::pair<std::string, int>> uidlList_;
    // By message number: the line of uidlList_ that gives its UIDL.
    static constexpr size_t kNoListedUidl = static_cast<size_t>(-1);
    std::vector<size_t> uidlByNumber_;
    size_t ListedUidl(int n) const {
        return n >= 1 && static_cast<size_t>(n) < uidlByNumber_.size() ? uidlByNumber_[static_cast<size_t>(n)]
                                                                         : kNoListedUidl;
    }
    // The server's LIST listing, when it gave one: the size by number.
    std::unordered_map<int, int> sizes_;
    bool haveSizes_ = false;
    // Retrievals sent ahead: the message number and its listed size, in
    // walk order; and the next number the window has not considered.
    std::vector<std::pair<int, int64_t>> window_;
    int nextPlanned_ = 0;
    std::vector<TFailedKill> failedKills_;
    // The stored records with a kill pending from an earlier check: position and mark word by UIDL.
    std::unordered_map<std::string, std::pair<int32_t, uint16_t>> pendingKills_;
    // Every message of the walk was met with its UIDL.
    bool walkComplete_ = false;
    std::unordered_set<std::string> failedListedKills_;
    std::vector<TSessionKill> sessionKills_;
    std::deque<TFilterKill> killsAhead_;
    std::deque<TCopyAhead> copiesAhead_;
    // The UIDLs met in this walk: a second message with one of them is reported.
    TUidlTable walkUidls_;
    TCheckAccountParas retryRequest_;
    // The spam an automatic mail is about.
    TSpamAddresses spamAddresses_;
    std::string attachmentFolder_;
    TUniqueNames attachmentNames_;
    std::string lowerAddress_;
    int shutdownGroup_;
    std::atomic<bool> terminated_{false};
    // The owner let go of the check (Abandon): set on the main thread, under
    // the mutex, which the thread holds across its one call of the owner.
    bool abandoned_ = false;
    platform::TMutex ownerMutex_;
    // A session ended without QUIT because the records were gone: told once,
    // and no fresh session retries the failed kills.
    bool recordsGone_ = false;
    // A session ended without QUIT because its records could not be forced
    // to the disk: told once, and no fresh session retries.
    bool recordsNotSynced_ = false;
    // Attachment files saved by this check that were not synced yet.
    platform::TFilesToSync savedAttachments_;
    // Let go on the worker once it is done with its files.
    std::shared_ptr<THeldOpenFiles> held_;
    std::thread thread_;
};

}  // namespace checking
