#pragma once
// Re-filtering stored messages. Each message is judged again as a check
// judges a new one (filters and friends, the plug-in, the selected countries
// of its Received lines, then the two settings that soften kills), its
// reason and spam mark are rewritten in its inbox at once, and kill verdicts
// collect the server work that is handed to the check manager when the run
// is over. Nothing here moves a message to another folder. The caller hands
// in the messages to judge (account, position, shown mark) and gets the
// results back; it owns whatever shows them.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "checking/CheckAccountParas.h"
#include "checking/FilterEngineCalls.h"
#include "filtering/HeaderAnalysis.h"
#include "records/AccountsFile.h"
#include "platform/Locks.h"

namespace filtering {
class TInboxFile;
class TMessageRecord;
}  // namespace filtering

namespace checking {

// What one run needs, read once when it starts.
class TApplyFilterContext {
public:
    // selectedFolderKind: the kind of the tree node the run works on (-1 an
    // account node, 0 to 10 the folders and views). Raises ECannotOpenFile
    // when the accounts or filters file cannot be opened.
    explicit TApplyFilterContext(int selectedFolderKind);
    ~TApplyFilterContext();
    TApplyFilterContext(const TApplyFilterContext&) = delete;
    TApplyFilterContext& operator=(const TApplyFilterContext&) = delete;

    // The messages' accounts and the record found last.
    records::TAccountsFile Accounts;
    records::TAccountRecord Account;
    // The filters file, judged through the check's own calls.
    TCheckFilters Filters;
    // "FilterTypeActive<n>" for the categories 0 to 8.
    filtering::TFilterCategorySwitches CategoryActive{};
    // Kills become spam marks: "NeverAutoKillMessage", or the run works on
    // "Killed mails" or one of its views.
    bool NeverKill = false;
    // Complaints and error messages become plain kills.
    bool NeverSend = false;
    // Only while the country category is on: the selected codes, each
    // followed by ",", and the action for them.
    std::string CountryCodes;
    uint8_t CountryAction = 1;
    // The analysis of one message's Received lines.
    filtering::TStringList ReceivedAddresses, ReceivedHosts, ReceivedCountries;
    // The server work of the run: one request per account, by account id.
    std::map<int32_t, std::unique_ptr<TCheckAccountParas>> Requests;

    // Hands every collected request, by ascending account id, to checkAccount.
    void HandOverRequests(const std::function<void(const TCheckAccountParas&)>& checkAccount) const;
};

// What re-filtering did to one message.
struct TApplyFilterResult {
    // False: the message or its account record is gone, nothing was changed.
    bool judged = false;
    // False: the new reason and mark did not reach the inbox (no kill was
    // asked for it).
    bool written = true;
    // The verdict after the softenings (0-6, 254 friend, 255 none).
    uint8_t verdict = 255;
    // The reason and mark word now stored: after a failed write, what the
    // file holds (a write may have got there in part), unless that could not
    // be read either (stored false).
    std::string reason;
    uint16_t markWord = 0;
    bool stored = true;
    // Not empty: the filters could not judge the message, and why; the record
    // was left as it was and no kill was asked for it.
    std::string failure;
};

// Reads the record at position with the fields; false when it does not read
// whole or was deleted meanwhile.
bool ReadStoredMessage(filtering::TInboxFile& inbox, int64_t position, uint8_t fields, filtering::TMessageRecord& buffer);

// The mark word's friend and spam bits for a final verdict.
uint16_t MarkBitsForVerdict(uint8_t verdict);

// Judges the message at position in the account's inbox (read into buffer
// with its texts and attachment entries) and writes its new reason and mark
// word. The mark word is changed as stored when it is written, so the bits a
// check or the window set meanwhile (complaint and error sent, a kill left
// pending) stay unless the verdict takes them away. A kill verdict adds a
// kill entry to the context's request for the account. The inbox is flushed.
// A judgement that fails (the engine raises) changes nothing and is told in
// the result's failure.
TApplyFilterResult ApplyFiltersToMessage(TApplyFilterContext& context, int32_t accountId, filtering::TInboxFile& inbox,
                                         int64_t position, filtering::TMessageRecord& buffer);

// One message of a run: where it is listed and stored. Plain data, always
// filled whole: a list of a whole inbox's items is made in one piece,
// without a constructor call per item.
struct TApplyFilterItem {
    int32_t accountId;
    int64_t position;
};

struct TAppliedFilter {
    TApplyFilterItem item{};
    TApplyFilterResult result;
    // The inbox that did not take the result (result.written false), else "".
    std::string unwrittenFile;
};

// A run over many messages on a worker thread, so the window stays usable:
// the context and the inboxes are opened on the main thread (a file that
// cannot be opened fails there, before anything starts) and handed to the
// worker, which alone uses them until the run ends. The results reach the
// main thread in batches, at most every few hundredths of a second; the end
// comes last. Cancel stops the run after the message being judged. The job
// lives on the main thread; destroying it cancels the run and waits for the
// worker, up to its bound (platform/WorkerWaits), serving meanwhile the calls
// the worker makes into the main thread and waits for (a box the plug-in asks
// for), and drops what it had not delivered yet. A worker that has not ended by then (stuck in the
// plug-in, say) is left behind: it keeps what it works on (its context and
// inboxes, open) and ends by itself, if ever, telling nobody; the program
// ends without it (LeftBehind).
class TApplyFiltersJob : public QObject {
public:
    using TBatch = std::vector<TAppliedFilter>;
    // done: the messages judged so far; error: what stopped the run, else "".
    using TBatchHandler = std::function<void(const TBatch& batch, size_t done)>;
    using TEndHandler = std::function<void(bool canceled, const std::string& error)>;

    TApplyFiltersJob(std::unique_ptr<TApplyFilterContext> context,
                     std::map<int32_t, std::unique_ptr<filtering::TInboxFile>> inboxes, std::vector<TApplyFilterItem> items,
                     TBatchHandler onBatch, TEndHandler onEnd);
    ~TApplyFiltersJob() override;

    // A job over the items (in the order they are to be judged), with its
    // context for the selected folder kind and the inbox of each of the
    // items' accounts opened here, on the calling thread. Raises
    // ECannotOpenFile when one of the files cannot be opened.
    static std::unique_ptr<TApplyFiltersJob> Open(int selectedFolderKind, std::vector<TApplyFilterItem> items,
                                                  TBatchHandler onBatch, TEndHandler onEnd);

    void Start();
    void Cancel() { run_->canceled = true; }
    size_t Count() const { return run_->items.size(); }
    // Once the end was delivered: the run's server work, by ascending
    // account id, to checkAccount, when the run went through to its end; a
    // cancelled or failed run hands nothing over.
    void HandOverRequests(const std::function<void(const TCheckAccountParas&)>& checkAccount) const;

    // A job destroyed before its worker ended left that worker behind: it
    // may still hold its inboxes and be inside the plug-in.
    static bool LeftBehind() { return leftBehind_; }
    // The accounts whose inboxes such a worker holds.
    static std::vector<int32_t> LeftBehindAccounts() { return leftBehindAccounts_; }

private:
    // What the worker uses: shared with it, so that a worker left behind
    // keeps it, and reaches the job (to deliver) only while the job lives.
    struct TRun {
        std::unique_ptr<TApplyFilterContext> context;
        std::map<int32_t, std::unique_ptr<filtering::TInboxFile>> inboxes;
        std::vector<TApplyFilterItem> items;
        std::atomic<bool> canceled{false};
        // Set by the worker before it posts the end: the run judged every item.
        bool completed = false;
        // Guards owner and finished.
        platform::TMutex mutex;
        std::condition_variable_any finishedChanged;
        // Set by the worker as its last step.
        bool finished = false;
        // The job to deliver to; null once it went.
        TApplyFiltersJob* owner = nullptr;
    };
    static void Run(const std::shared_ptr<TRun>& run);
    // Queued on the job while it lives: what is still queued when it goes is dropped.
    static void Deliver(TRun& run, std::function<void(TApplyFiltersJob&)> call);

    std::shared_ptr<TRun> run_;
    TBatchHandler onBatch_;
    TEndHandler onEnd_;
    // Set on the main thread when the job goes.
    bool going_ = false;
    std::thread worker_;
    static inline bool leftBehind_ = false;
    static inline std::vector<int32_t> leftBehindAccounts_;
};

}  // namespace checking
