// Re-filtering stored messages on real inbox, filters, countries and
// accounts files: the new mark and reason, the hit counters and the kill
// requests collected for the check manager; and a run over many messages on
// a worker, with its results, Cancel and end seen from the starting thread.
#include "WorkerWaitsScope.h"
#include "checking/ApplyFilters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "TempFolder.h"
#include "filtering/CountriesFile.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "filtering/MessageRecord.h"
#include "checking/InboxUpdates.h"
#include "checking/Synchronize.h"
#include "platform/FileSystem.h"
#include "platform/TestSeam.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using filtering::MaxReasonLength;
using filtering::MessageKindSpam;
using filtering::MessageStatusInbox;
using filtering::ReadUidlText;
using filtering::ReleaseFiltersDllProxy;
using filtering::TCountriesFile;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::ctIsPresent;
using filtering::faAccept;
using filtering::faIgnore;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::ftAttachment;
using filtering::ftFriendAddress;
using filtering::ftSubject;

using records::AppInfo;
using records::CreateDataFolders;
using records::SetAppFolder;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;

using namespace checking;

namespace {

// The four properties in which the tests' filters differ; AddFilter leaves the rest as Clear()
// sets it, apart from the recipients. It stays a plain aggregate so that the tables and calls
// below can write one as a braced list in this field order.
struct TFilterSpec {
    uint8_t type;
    uint8_t condition;
    std::string value;
    uint8_t action;
};

// A program folder of its own, without a plug-in.
class ProgramFolder {
public:
    // saved_ takes its copy of the application folder in the initialiser list, before the body
    // points the application at the temporary folder. The data folders are made only after that
    // switch, and the proxy is released so that none held from an earlier test carries over.
    ProgramFolder() : saved_(AppInfo.Folder) {
        SetAppFolder(dir_.Path());
        CreateDataFolders();
        ReleaseFiltersDllProxy();
    }
    // The proxy and the test's verdict go while the application still points at the temporary
    // folder; the old folder is put back last. The temporary folder itself goes only after this
    // body, with the members, so the application never points at a folder that has already been
    // destroyed.
    ~ProgramFolder() {
        ReleaseFiltersDllProxy();
        judging_.reset();
        SetAppFolder(saved_);
    }

    // From now on the filters' verdict is the test's.
    void Judge(std::function<uint8_t(const platform::TJudgedMessage& message, int32_t& filterId, std::string& reason,
                                     uint16_t& recipients)>
                   verdict) {
        // The previous scope ends before the next one begins, so a test may call Judge several
        // times, as EngineFailuresAndIgnoreVerdicts does, and the end of an old scope cannot undo
        // the new verdict.
        judging_.reset();
        // The inner function refers to the parameter and moves out of it, so it is good only while
        // Judge is running. It must not be kept for later.
        judging_.emplace([&verdict](platform::TTestSeam& with) { with.Verdict = std::move(verdict); });
    }

private:
    // Declared first and therefore destroyed last: members go in reverse order, so the folder
    // outlives the verdict scope.
    testsupport::TempFolder dir_;
    std::string saved_;
    std::optional<platform::TTestSeamScope> judging_;
};

// Stores an account with default settings and returns the id found in the record after it was
// added. The check is an EXPECT because gtest's ASSERT macros need a function returning void; a
// failed add is therefore reported and the test goes on.
int32_t AddAccount(const std::string& name, const std::string& address) {
    TAccountsFile accounts;
    TAccountRecord record;
    record.SetNewAccountDefaults();
    record.AccountName = name;
    record.IncomingHost = "pop." + name + ".example";
    record.IncomingUserName = name;
    record.EmailAddress = address;
    EXPECT_TRUE(accounts.AddAccount(record));
    return record.Id;
}

// Stores one filter with a single condition and returns its id. The file object is local, so it is
// flushed and gone before the code under test opens the filters file.
int32_t AddFilter(const TFilterSpec& spec) {
    TFilterRecord record;
    record.Clear();
    record.Definition.FilterType = spec.type;
    record.Definition.ConditionType1 = spec.condition;
    record.Definition.ConditionText1 = spec.value;
    record.Definition.FilterActionType = spec.action;
    // This value comes back as the recipientMask of a kill request, which is why ReFilterTable
    // expects 6 there.
    record.Definition.ActionExtInfo = 6;
    TFiltersFile filters;
    EXPECT_TRUE(filters.Append(record));
    EXPECT_TRUE(filters.Flush());
    return record.Id;
}

// Opens the file anew on each call, so the count is the stored one and not one cached by an
// earlier object. The filter's id doubles as the position to read at.
int32_t HitsOf(int32_t filterId) {
    TFiltersFile filters;
    return filters.ReadHitCountAt(filterId);
}

// Replaces the whole countries file with a single selected country. SelectCountry("de", 2) writes
// the lines "Version=1.0" and "ActionType=2", an empty line, and then "de,Somewhere=1".
void SelectCountry(const std::string& code, int action) {
    testsupport::WriteWholeFile(TCountriesFile::GetCountriesFileName(), "Version=1.0\r\nActionType=" +
                                                                         std::to_string(action) + "\r\n\r\n" + code +
                                                                         ",Somewhere=1\r\n");
}

// Appends one message and returns its record id, which the tests use as the position in the inbox.
// The subject is what the filters match; mark is stored as the record's kind, so a test can start
// from bits left by an earlier run.
int64_t AddMessage(int32_t accountId, const std::string& uidl, const std::string& subject, uint16_t mark,
                   uint8_t status = MessageStatusInbox, bool withAttachment = false) {
    TInboxFile inbox(accountId);
    TMessageRecord record;
    record.SetUidl(uidl);
    record.SetStatus(status);
    record.kind = mark;
    // A marker no verdict in these tests produces: finding it again proves that a record was not
    // rewritten.
    record.SetReason("stored reason");
    // The Received line holds the only ".de" host in the message. The country cases in
    // ReFilterTable rest on it, while the sender and the other hosts name no selected country.
    record.SetHeaderText("From: Ann <ann@friends.example>\r\nSubject: " + subject +
                         "\r\nReceived: from mail.example.de (mail.example.de [192.0.2.1]) by mx.example.net; "
                         "Mon, 14 Dec 2026 10:00:00 +0000");
    record.AddPart({0, 0, "", "body of " + uidl});
    record.chosenPart = 1;
    // The attachment's file does not exist on disk. The attachment test still expects a match, so
    // the stored entry alone has to be enough for the filter.
    if (withAttachment) record.AddAttachment({0, 0, "Content-Type: application/zip", "/nonexistent/a.zip"});
    EXPECT_TRUE(inbox.Append(record));
    EXPECT_TRUE(inbox.Flush());
    return record.Id;
}

struct TStored {
    uint16_t mark;
    std::string reason;
};

// Reads the record through a new file object, so the tests see what reached the file and not the
// buffer a run worked with. The outcome of ReadAt is not looked at, so the position must be that
// of an existing record.
TStored ReadStored(int32_t accountId, int64_t position) {
    TInboxFile inbox(accountId);
    TMessageRecord record;
    inbox.ReadAt(record, ReadUidlText, position);
    return {record.kind, record.reason};
}

// Copies the requests in the order in which they are handed over;
// RequestsGoOutByAscendingAccountIdAndHitsCountEveryRun relies on that order.
std::vector<checking::TCheckAccountParas> HandedOver(const TApplyFilterContext& context) {
    std::vector<checking::TCheckAccountParas> requests;
    context.HandOverRequests([&](const checking::TCheckAccountParas& r) { requests.push_back(r); });
    return requests;
}

// One message through one run.
TApplyFilterResult RunOne(int folderKind, int32_t accountId, int64_t position,
                          std::vector<checking::TCheckAccountParas>* requests = nullptr) {
    // Each call has a context of its own, so requests from an earlier call cannot show up in this
    // one.
    TApplyFilterContext context(folderKind);
    TInboxFile inbox(accountId);
    TMessageRecord buffer;
    TApplyFilterResult result = ApplyFiltersToMessage(context, accountId, inbox, position, buffer);
    // The caller's vector is replaced, not added to, so one vector can serve several runs and
    // holds only the last run's requests.
    if (requests) *requests = HandedOver(context);
    return result;
}

}  // namespace

// Each case stores one message, runs the filters over it once, and compares the new mark in the
// result and in the file, the reason, the hit counter and the request for the server. The cases
// cover what the settings and the folder kind change about a verdict.
TEST(ApplyFilters, ReFilterTable) {
    struct TCase {
        const char* name;
        // Where the message is shown. Kinds 0 and 3 let a kill go to the server; 2, 9 and 10 show
        // messages already killed, where a kill verdict only marks the message as spam.
        int folderKind;
        uint16_t storedMark;
        std::optional<TFilterSpec> filter;
        bool country;          // "de" selected, country action 2
        bool countryCategory;  // "FilterTypeActive3"
        // When set, a kill verdict still marks the message as spam and counts the hit, but no
        // request is made.
        bool neverKill;
        // When set, a verdict that would send a mail is reduced to a plain kill: the complaining
        // filter then asks for action 3 instead of 4.
        bool neverSend;
        // The whole mark expected afterwards, not just the bits that changed.
        uint16_t mark;
        bool reasonFromFilter;  // else: the country's reason when country decides, else empty
        int hits;
        // The action expected in the request: 3 is a plain kill, 4 a kill after complaining, 5 a
        // kill after an error message.
        int killAction;  // -1: no request
    };
    const TFilterSpec accept{ftSubject, ctContains, "hello", faAccept};
    const TFilterSpec friendEntry{ftFriendAddress, ctEquals, "ann@friends.example", faAccept};
    const TFilterSpec spam{ftSubject, ctContains, "hello", faSpam};
    const TFilterSpec possible{ftSubject, ctContains, "hello", faPossibleSpam};
    const TFilterSpec kill{ftSubject, ctContains, "hello", faKill};
    const TFilterSpec complain{ftSubject, ctContains, "hello", faKillAfterComplaining};
    const TFilterSpec errorMail{ftSubject, ctContains, "hello", faKillAfterErrorMessage};
    const TFilterSpec other{ftSubject, ctContains, "nowhere", faSpam};
    // The rule behind the marks: a run replaces bits 1, 2 and 4 with those of its verdict and
    // keeps 8 and 16. The friend case starts at 2 + 4 + 16 = 22, loses 2 and 4, gains 1 and ends
    // at 17. When nothing matches, 31 becomes 24, so an old spam mark does not survive a run that
    // finds no reason for it.
    const std::vector<TCase> cases = {
        {"accept clears spam, keeps complaint-sent", 0, 4 | 8, accept, false, true, false, false, 8, true, 1, -1},
        {"friend gets bit 1, loses 2 and 4", 0, 2 | 4 | 16, friendEntry, false, true, false, false, 1 | 16, true, 1, -1},
        {"spam", 0, 1, spam, false, true, false, false, 4, true, 1, -1},
        {"possible spam", 0, 0, possible, false, true, false, false, 2, true, 1, -1},
        {"kill queues a kill", 0, 0, kill, false, true, false, false, 4, true, 1, 3},
        {"kill after complaining", 0, 8, complain, false, true, false, false, 4 | 8, true, 1, 4},
        {"kill after error message", 0, 0, errorMail, false, true, false, false, 4, true, 1, 5},
        {"never send: plain kill", 0, 0, complain, false, true, false, true, 4, true, 1, 3},
        {"never kill: spam only", 0, 0, kill, false, true, true, false, 4, true, 1, -1},
        {"in Killed mails: spam only", 2, 0, errorMail, false, true, false, false, 4, true, 1, -1},
        {"in a killed view (9)", 9, 0, kill, false, true, false, false, 4, true, 1, -1},
        {"in a killed view (10)", 10, 0, kill, false, true, false, false, 4, true, 1, -1},
        {"in an inbox view (3) kills", 3, 0, kill, false, true, false, false, 4, true, 1, 3},
        {"nothing matches", 0, 1 | 2 | 4 | 8 | 16, other, false, true, false, false, 8 | 16, false, 0, -1},
        {"country decides", 0, 1, other, true, true, false, false, 4, false, 0, -1},
        {"country category off", 0, 4, std::nullopt, true, false, false, false, 0, false, 0, -1},
        {"filter before country", 0, 0, possible, true, true, false, false, 2, true, 1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that hit counters, ids, settings and the countries file
        // never carry over from the case before.
        ProgramFolder folder;
        {
            // The settings object lives only in this block, so it is gone before the accounts, the
            // filters and the run come into play.
            TSettings settings;
            // Index 3 is the country category. With it off, a selected "de" decides nothing: that
            // case starts with mark 4 and ends with 0 and an empty reason.
            settings.SetFilterTypeActive(3, c.countryCategory);
            settings.SetNeverAutoKillMessage(c.neverKill);
            settings.SetNeverAutoSendErrorMessageAndComplain(c.neverSend);
        }
        if (c.country) SelectCountry("de", 2);
        const int32_t account = AddAccount("alice", "alice@home.example");
        // -1 stands for a case without a filter; the check of the hit counter below is skipped for
        // it.
        const int32_t filterId = c.filter ? AddFilter(*c.filter) : -1;
        const int64_t position = AddMessage(account, "uidl-1", "Hello there", c.storedMark);

        std::vector<checking::TCheckAccountParas> requests;
        TApplyFilterResult result = RunOne(c.folderKind, account, position, &requests);
        // An ASSERT leaves the whole test, not just this round of the loop, so a failure here also
        // skips the cases that follow.
        ASSERT_TRUE(result.judged);
        EXPECT_EQ(result.markWord, c.mark);
        const TStored stored = ReadStored(account, position);
        EXPECT_EQ(stored.mark, c.mark);
        EXPECT_EQ(stored.reason, result.reason);
        if (c.reasonFromFilter) {
            // Only the presence of a reason is checked; its wording is left open.
            EXPECT_FALSE(result.reason.empty());
        } else if (c.country && c.countryCategory) {
            // Reached only when no filter decided, so the reason has to come from the country
            // list. In "filter before country" the filter's reason is expected although "de" is
            // selected as well.
            EXPECT_EQ(result.reason, "Contains country code de");
        } else {
            EXPECT_EQ(result.reason, "");
        }
        if (filterId >= 0) {
            EXPECT_EQ(HitsOf(filterId), c.hits);
        }
        if (c.killAction < 0) {
            EXPECT_TRUE(requests.empty());
        } else {
            // Must hold before requests[0] is read; the same goes for the size of killMessages
            // below.
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].accountId, account);
            EXPECT_TRUE(requests[0].checkMail);
            // The request names single messages to kill; it must not ask for the inbox to be
            // emptied.
            EXPECT_FALSE(requests[0].clearInbox);
            ASSERT_EQ(requests[0].killMessages.size(), 1u);
            const auto& entry = requests[0].killMessages[0];
            EXPECT_EQ(entry.uidl, "uidl-1");
            EXPECT_EQ(entry.inboxPosition, position);
            EXPECT_EQ(entry.action, c.killAction);
            EXPECT_EQ(entry.recipientMask, 6);
        }
    }
}

// The message of the second account is judged first, so ascending ids in the requests can only
// come from sorting. Within one account the messages keep the order in which they were judged.
TEST(ApplyFilters, RequestsGoOutByAscendingAccountIdAndHitsCountEveryRun) {
    ProgramFolder folder;
    const int32_t first = AddAccount("alice", "alice@home.example");
    const int32_t second = AddAccount("bob", "bob@home.example");
    const int32_t filterId = AddFilter({ftSubject, ctContains, "hello", faKill});
    const int64_t inSecond = AddMessage(second, "b-1", "Hello", 0);
    const int64_t inFirst = AddMessage(first, "a-1", "Hello", 0);
    const int64_t alsoFirst = AddMessage(first, "a-2", "Hello again", 0);

    for (int run = 1; run <= 2; ++run) {
        // A new context for each run: two requests are expected both times, so those of the first
        // run must not pile up in the second.
        TApplyFilterContext context(0);
        TMessageRecord buffer;
        {
            TInboxFile inbox(second);
            ApplyFiltersToMessage(context, second, inbox, inSecond, buffer);
        }
        TInboxFile inbox(first);
        ApplyFiltersToMessage(context, first, inbox, inFirst, buffer);
        ApplyFiltersToMessage(context, first, inbox, alsoFirst, buffer);
        const auto requests = HandedOver(context);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].accountId, first);
        EXPECT_EQ(requests[1].accountId, second);
        ASSERT_EQ(requests[0].killMessages.size(), 2u);
        EXPECT_EQ(requests[0].killMessages[0].uidl, "a-1");
        EXPECT_EQ(requests[0].killMessages[1].uidl, "a-2");
        // Each run matches all three messages, so the counter reads 3 and then 6. Messages marked
        // by the first run count again in the second.
        EXPECT_EQ(HitsOf(filterId), 3 * run);
    }
}

// Starts one below the largest 32-bit value: the first run reaches the maximum, and the second
// must leave it there instead of overflowing to a negative number.
TEST(ApplyFilters, HitCounterStopsAtTheMaximum) {
    ProgramFolder folder;
    const int32_t account = AddAccount("alice", "alice@home.example");
    const int32_t filterId = AddFilter({ftSubject, ctContains, "hello", faSpam});
    {
        TFiltersFile filters;
        // The count comes first and the filter's id second; both are integers, so swapped
        // arguments would still compile.
        ASSERT_TRUE(filters.WriteHitCountAt(std::numeric_limits<int32_t>::max() - 1, filterId));
    }
    const int64_t position = AddMessage(account, "u", "Hello", 0);
    RunOne(0, account, position);
    RunOne(0, account, position);
    EXPECT_EQ(HitsOf(filterId), std::numeric_limits<int32_t>::max());
}

// The two messages differ in their attachment and uidl, and the subject plays no part in this
// filter, so the differing marks show that the attachment list reaches it.
TEST(ApplyFilters, AttachmentFiltersSeeTheStoredAttachments) {
    ProgramFolder folder;
    const int32_t account = AddAccount("alice", "alice@home.example");
    AddFilter({ftAttachment, ctIsPresent, "", faSpam});
    const int64_t without = AddMessage(account, "plain", "Hi", 0);
    const int64_t with = AddMessage(account, "zip", "Hi", 0, MessageStatusInbox, true);
    EXPECT_EQ(RunOne(0, account, without).markWord, 0);
    EXPECT_EQ(RunOne(0, account, with).markWord, MessageKindSpam);
}

TEST(ApplyFilters, AMessageWithoutItsAccountRecordOrRecordIsPassedOver) {
    ProgramFolder folder;
    const int32_t account = AddAccount("alice", "alice@home.example");
    AddFilter({ftSubject, ctContains, "hello", faKill});
    const int64_t position = AddMessage(account, "u", "Hello", 2);
    {
        TAccountsFile accounts;
        ASSERT_TRUE(accounts.DeleteAccount(account));
    }
    // The inbox went with the account: a new one under the old id.
    const int64_t again = AddMessage(account, "u", "Hello", 2);
    // Both inboxes start empty, so the first record gets the same position in each. Were that not
    // so, the run below would be asked for a different record from the one just stored.
    ASSERT_EQ(again, position);
    std::vector<checking::TCheckAccountParas> requests;
    // The filter matches this subject and would ask for a kill, so an unchanged record and no
    // request show that the missing account alone stops the judgement.
    EXPECT_FALSE(RunOne(0, account, position, &requests).judged);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(ReadStored(account, position).mark, 2);
    EXPECT_EQ(ReadStored(account, position).reason, "stored reason");

    // A position past the end of the inbox names no record.
    const int32_t other = AddAccount("bob", "bob@home.example");
    AddMessage(other, "v", "Hello", 0);
    EXPECT_FALSE(RunOne(0, other, position + 100000, &requests).judged);
    EXPECT_TRUE(requests.empty());
}

TEST(ApplyFilters, EngineFailuresAndIgnoreVerdicts) {
    ProgramFolder folder;
    {
        TSettings settings;
        settings.SetFilterTypeActive(3, true);
    }
    // The message would satisfy the country list as well, so a failure wrongly taken for "no
    // match" would show up as a country verdict.
    SelectCountry("de", 1);
    const int32_t account = AddAccount("alice", "alice@home.example");
    const int64_t position = AddMessage(account, "u", "Hello", 4 | 16);

    // A failing engine is no verdict, not "nothing matched": the record stays
    // as it was (the country list does not decide in its place), nothing goes
    // to the server, and the result says why.
    const int32_t filterId = AddFilter({ftSubject, ctContains, "hello", faKill});
    // Both kinds of exception are tried: one derived from std::exception passes its text on, while
    // anything else, here an int, is reported as "unknown error".
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard);
        folder.Judge(
            [standard](const platform::TJudgedMessage&, int32_t& id, std::string& reason, uint16_t&) -> uint8_t {
                // The outputs are filled before the throw to show that half-finished values are
                // dropped: neither this id nor this reason may reach the counter or the record.
                id = 1;
                reason = "half-written";
                if (standard) throw std::runtime_error("engine failed");
                throw 42;
            });
        std::vector<checking::TCheckAccountParas> requests;
        TApplyFilterResult result = RunOne(0, account, position, &requests);
        EXPECT_FALSE(result.judged);
        EXPECT_EQ(result.failure, standard ? "engine failed" : "unknown error");
        EXPECT_EQ(ReadStored(account, position).mark, 4 | 16);
        EXPECT_EQ(ReadStored(account, position).reason, "stored reason");
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(HitsOf(filterId), 0);
    }
    TApplyFilterResult result;

    // Ignore: no mark bits and no server work; its reason is written.
    folder.Judge(
        [](const platform::TJudgedMessage&, int32_t& filterId, std::string& reason, uint16_t&) -> uint8_t {
            filterId = 0;
            reason = "ignored";
            return faIgnore;
        });
    std::vector<checking::TCheckAccountParas> requests;
    result = RunOne(0, account, position, &requests);
    // The stored mark was 4 + 16 = 20; ignoring removes the 4 and adds nothing. The reason checked
    // next is the engine's, so the country list was not asked after an ignore verdict.
    EXPECT_EQ(result.markWord, 16);
    EXPECT_EQ(ReadStored(account, position).reason, "ignored");
    EXPECT_TRUE(requests.empty());

    // A long reason is kept to the field's width.
    folder.Judge(
        [](const platform::TJudgedMessage&, int32_t&, std::string& reason, uint16_t&) -> uint8_t {
            reason = std::string(200, 'r');
            return faSpam;
        });
    result = RunOne(0, account, position);
    // The engine returns 200 characters. The result has to carry the shortened text too, so that
    // what is shown matches what is stored.
    EXPECT_EQ(result.reason, std::string(MaxReasonLength, 'r'));
    EXPECT_EQ(ReadStored(account, position).reason, result.reason);
}

// ---- A run on a worker ----

namespace {

// What a run told the thread that started it.
struct TRunLog {
    std::vector<TAppliedFilter> results;
    // One entry per batch: the running total of items dealt with, including those passed over, so
    // the last entry can exceed the number of results.
    std::vector<size_t> done;
    // A counter instead of a flag, so that a second end would be noticed.
    int ends = 0;
    bool canceled = false;
    std::string error;
    // A handler that ran on another thread than the starting one.
    bool offThread = false;
};

// Opens and starts a job whose handlers write into log. The handlers hold log by reference, so it
// must outlive the job; the tests declare it first so that the job is destroyed before it.
std::unique_ptr<TApplyFiltersJob> StartJob(int folderKind, std::vector<TApplyFilterItem> items, TRunLog& log,
                                           std::function<void(TApplyFiltersJob&)> afterBatch = {}) {
    // The batch handler needs the job, which exists only once Open has returned. The handler
    // therefore shares a slot that is filled afterwards, before Start, so it is set by the time a
    // batch can arrive.
    auto started = std::make_shared<TApplyFiltersJob*>(nullptr);
    auto job = TApplyFiltersJob::Open(
        folderKind, std::move(items),
        [&log, started, afterBatch](const TApplyFiltersJob::TBatch& batch, size_t done) {
            // Or-ing keeps the flag set once any call came on the wrong thread, whatever later
            // calls do.
            log.offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            log.results.insert(log.results.end(), batch.begin(), batch.end());
            log.done.push_back(done);
            // Runs after the batch is logged, so a handler that cancels here leaves this batch
            // counted in log.
            if (afterBatch) afterBatch(**started);
        },
        [&log](bool canceled, const std::string& error) {
            log.offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            ++log.ends;
            log.canceled = canceled;
            log.error = error;
        });
    *started = job.get();
    job->Start();
    return job;
}

// Runs the main thread's event loop until the condition holds or two minutes have passed. Results
// and calls from the worker arrive through that loop, so a plain sleep would never see them. The
// condition is tested once more at the end, so one that came true in the last round still counts.
bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Writes all messages through one open file with a single flush, which keeps the tests with 10000
// messages quick. The positions come back in the order of storing, and the uidls count up from
// "uidl-0".
std::vector<int64_t> AddMessages(int32_t accountId, int count, const std::string& subject) {
    TInboxFile inbox(accountId);
    std::vector<int64_t> positions;
    for (int n = 0; n < count; ++n) {
        // A fresh record for each message, so that parts added for one do not gather in the next.
        TMessageRecord record;
        record.SetUidl("uidl-" + std::to_string(n));
        record.SetStatus(MessageStatusInbox);
        record.SetReason("stored reason");
        record.SetHeaderText("From: Ann <ann@friends.example>\r\nSubject: " + subject);
        record.AddPart({0, 0, "", "body"});
        record.chosenPart = 1;
        EXPECT_TRUE(inbox.Append(record));
        positions.push_back(record.Id);
    }
    EXPECT_TRUE(inbox.Flush());
    return positions;
}

std::vector<TApplyFilterItem> ItemsOf(int32_t accountId, const std::vector<int64_t>& positions) {
    std::vector<TApplyFilterItem> items;
    for (int64_t position : positions) items.push_back({accountId, position});
    return items;
}

// Counts the records whose reason is no longer the marker from AddMessages. This works only with
// verdicts whose reason differs from that marker.
int CountRewritten(int32_t accountId, const std::vector<int64_t>& positions) {
    TInboxFile inbox(accountId);
    TMessageRecord record;
    int rewritten = 0;
    for (int64_t position : positions) {
        inbox.ReadAt(record, ReadUidlText, position);
        rewritten += record.reason != "stored reason" ? 1 : 0;
    }
    return rewritten;
}

std::vector<int32_t> AccountsHandedOver(const TApplyFiltersJob& job) {
    std::vector<int32_t> accounts;
    job.HandOverRequests([&](const checking::TCheckAccountParas& r) { accounts.push_back(r.accountId); });
    return accounts;
}

}  // namespace

// The results come back on the starting thread, in the items' order, in
// batches with the count judged so far; the end comes once and last. The
// server work goes out by ascending account id.
TEST(ApplyFiltersJob, ResultsComeBackInListOrderThenTheEnd) {
    ProgramFolder folder;
    const int32_t alice = AddAccount("alice", "alice@home.example");
    const int32_t bob = AddAccount("bob", "bob@home.example");
    // This account is deleted after its message is stored, which leaves an item in the middle of
    // the list that cannot be judged.
    const int32_t gone = AddAccount("carol", "carol@home.example");
    AddFilter({ftSubject, ctContains, "hello", faKill});
    const int64_t a1 = AddMessage(alice, "a1", "Hello", 0);
    const int64_t b1 = AddMessage(bob, "b1", "Hello", 8);
    const int64_t a2 = AddMessage(alice, "a2", "Other", 4);
    const int64_t c1 = AddMessage(gone, "c1", "Hello", 0);
    {
        TAccountsFile accounts;
        ASSERT_TRUE(accounts.DeleteAccount(gone));
    }
    // Bob comes before Alice although his id is higher, so the order of the results (the list's)
    // and the order of the requests (by account) can be told apart.
    const std::vector<TApplyFilterItem> items = {{bob, b1}, {alice, a1}, {gone, c1}, {alice, a2}};
    TRunLog log;
    auto job = StartJob(0, items, log);
    ASSERT_TRUE(WaitFor([&] { return log.ends > 0; }));
    // One more round of events after the end, so that a second end or a late batch would be caught
    // by the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.offThread);
    EXPECT_EQ(log.ends, 1);
    EXPECT_FALSE(log.canceled);
    EXPECT_EQ(log.error, "");
    ASSERT_FALSE(log.done.empty());
    // The total is 4 although only three results come back: the item that is passed over counts as
    // done.
    EXPECT_EQ(log.done.back(), items.size());
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
    // The message whose account is gone is passed over.
    ASSERT_EQ(log.results.size(), 3u);
    const std::vector<int64_t> order = {b1, a1, a2};
    // b1 was stored with 8 and gains 4; a1 goes from 0 to 4; a2 does not match and loses its old
    // 4.
    const std::vector<uint16_t> marks = {4 | 8, 4, 0};
    for (size_t n = 0; n < order.size(); ++n) {
        SCOPED_TRACE(n);
        const TAppliedFilter& applied = log.results[n];
        EXPECT_EQ(applied.item.position, order[n]);
        EXPECT_TRUE(applied.result.written);
        EXPECT_EQ(applied.unwrittenFile, "");
        EXPECT_EQ(applied.result.markWord, marks[n]);
        const TStored stored = ReadStored(applied.item.accountId, applied.item.position);
        EXPECT_EQ(stored.mark, marks[n]);
        EXPECT_EQ(stored.reason, applied.result.reason);
    }
    // Alice appears once: only a1 matched. Carol's message was never judged, so it asks for
    // nothing.
    EXPECT_EQ(AccountsHandedOver(*job), (std::vector<int32_t>{alice, bob}));
}

// Cancel stops the run after the message being judged: what was judged is
// written and delivered, the rest stays as stored, and a cancelled run
// hands no server work over.
TEST(ApplyFiltersJob, CancelStopsTheRunAndHandsNothingOver) {
    // Enough messages that the run is still going when the first batch reaches the main thread and
    // cancels it; with a few, the run could finish first and the check against Count below would
    // fail.
    constexpr int Count = 10000;
    ProgramFolder folder;
    const int32_t alice = AddAccount("alice", "alice@home.example");
    AddFilter({ftSubject, ctContains, "hello", faKill});
    const std::vector<int64_t> positions = AddMessages(alice, Count, "Hello");
    TRunLog log;
    auto job = StartJob(0, ItemsOf(alice, positions), log, [](TApplyFiltersJob& running) { running.Cancel(); });
    ASSERT_TRUE(WaitFor([&] { return log.ends > 0; }));
    EXPECT_TRUE(log.canceled);
    ASSERT_FALSE(log.done.empty());
    EXPECT_LT(log.done.back(), static_cast<size_t>(Count));
    // No item is passed over here, so results, total and rewritten records must all agree; a
    // difference would mean that a message was written but not reported, or the other way round.
    EXPECT_EQ(log.results.size(), log.done.back());
    EXPECT_EQ(CountRewritten(alice, positions), static_cast<int>(log.done.back()));
    // The filter's verdict is a kill, so the messages judged before the cancel had server work
    // that must be held back.
    EXPECT_TRUE(AccountsHandedOver(*job).empty());
}

// A job that goes while its run is under way stops the worker and waits for
// it; what it had not delivered is dropped, and its end never comes.
TEST(ApplyFiltersJob, AJobThatGoesMidRunStopsItsWorkerAndDeliversNothingMore) {
    constexpr int Count = 10000;
    ProgramFolder folder;
    const int32_t alice = AddAccount("alice", "alice@home.example");
    AddFilter({ftSubject, ctContains, "hello", faSpam});
    const std::vector<int64_t> positions = AddMessages(alice, Count, "Hello");
    TRunLog log;
    auto job = StartJob(0, ItemsOf(alice, positions), log);
    ASSERT_TRUE(WaitFor([&] { return !log.done.empty(); }));
    // Returns only once the worker has stopped, so the count taken after it is final. The second
    // count further down would differ if the worker were still writing.
    job.reset();
    const size_t delivered = log.results.size();
    const int rewritten = CountRewritten(alice, positions);
    // Gives anything still queued for the main thread its chance to arrive; neither a batch nor
    // the end may come out of it.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.results.size(), delivered);
    EXPECT_EQ(log.ends, 0);
    // Shows that the job really went in the middle of its run; had all messages been written, the
    // test would prove nothing about stopping.
    EXPECT_LT(rewritten, Count);
    EXPECT_EQ(CountRewritten(alice, positions), rewritten) << "the worker has stopped";
}

// What a check sets on a record while a run is under way (complaint or error
// sent, a kill left pending, each written on the main thread as a check's
// steps are) is still there after the run wrote its verdict for that record.
TEST(ApplyFiltersJob, AFlagSetOnARecordAfterTheRunStartedSurvivesIt) {
    using filtering::MessageKindComplaintSent;
    using filtering::MessageKindErrorSent;
    using filtering::PendingKillBits;
    struct TCase {
        const char* name;
        uint8_t action;       // the filter's verdict
        uint16_t stored;      // the mark when the run starts
        uint16_t setMeanwhile;  // what a check sets during the judgement
        uint16_t after;
    };
    // A pending kill is kept in the mark itself, as bits that carry the action and the recipients,
    // so a run that wrote back its own older copy of the mark would lose it.
    const uint16_t pending = PendingKillBits(faKillAfterComplaining, 6, false);
    // The expected mark is the verdict's bit joined with what was set meanwhile. In the second
    // case the accept verdict removes the stored spam bit, yet the error flag set during the
    // judgement stays.
    const TCase cases[] = {
        {"complaint sent", faSpam, 0, MessageKindComplaintSent, MessageKindSpam | MessageKindComplaintSent},
        {"error sent", faAccept, MessageKindSpam, MessageKindErrorSent, MessageKindErrorSent},
        {"kill left pending", faKill, 0, pending, MessageKindSpam | pending},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        const int32_t alice = AddAccount("alice", "alice@home.example");
        AddFilter({ftSubject, ctContains, "hello", c.action});
        const int64_t position = AddMessage(alice, "a1", "Hello", c.stored);
        // The engine decides; meanwhile the main thread changes the record
        // through a file object of its own.
        const TCase* current = &c;
        // The verdict runs on the worker, so it takes the id and position by value and the case by
        // pointer; the case outlives both the job and the folder of this round.
        folder.Judge([alice, position, current](const platform::TJudgedMessage&, int32_t&, std::string& reason,
                                                uint16_t&) -> uint8_t {
                // The worker blocks here until the main thread, which is in WaitFor, has run the
                // function. That makes the reference captures valid and puts the change between
                // the start of the judgement and the writing of its verdict.
                checking::Synchronize([&] {
                    TInboxFile inbox(alice);
                    // Pending kill bits and single flags are set by different calls; the flag call
                    // takes only eight bits, so the pending value must go the other way.
                    if (current->setMeanwhile & filtering::MessageKindKillBits)
                        EXPECT_TRUE(checking::TInboxUpdates::SetKillPending(inbox, static_cast<int32_t>(position),
                                                                           current->setMeanwhile));
                    else
                        checking::TInboxUpdates::SetMessageFlag(inbox, static_cast<int32_t>(position),
                                                                static_cast<uint8_t>(current->setMeanwhile));
                });
                reason = "judged";
                return current->action;
            });
        TRunLog log;
        auto job = StartJob(0, ItemsOf(alice, {position}), log);
        ASSERT_TRUE(WaitFor([&] { return log.ends > 0; }));
        ASSERT_EQ(log.results.size(), 1u);
        EXPECT_EQ(log.results[0].result.markWord, c.after);
        EXPECT_EQ(ReadStored(alice, position).mark, c.after);
        EXPECT_EQ(ReadStored(alice, position).reason, "judged");
    }
}

// A judgement that fails during a run leaves its record as it was and comes
// back with why; the messages around it are judged.
TEST(ApplyFiltersJob, AFailedJudgementLeavesTheRecordAndIsReported) {
    ProgramFolder folder;
    const int32_t alice = AddAccount("alice", "alice@home.example");
    AddFilter({ftSubject, ctContains, "hello", faKill});
    const int64_t first = AddMessage(alice, "a1", "Hello", 0);
    // The mark starts out non-zero, so a failure that cleared it would be noticed.
    const int64_t failing = AddMessage(alice, "a2", "Hello", filtering::MessageKindErrorSent);
    const int64_t last = AddMessage(alice, "a3", "Hello", 0);
    folder.Judge(
        [](const platform::TJudgedMessage& message, int32_t&, std::string& reason, uint16_t&) -> uint8_t {
            // The uidl picks the failing message, so the one in the middle fails however the run
            // groups its work.
            if (message.Uidl == "a2") throw std::runtime_error("the plug-in failed");
            reason = "judged";
            return faKill;
        });
    TRunLog log;
    auto job = StartJob(0, ItemsOf(alice, {first, failing, last}), log);
    ASSERT_TRUE(WaitFor([&] { return log.ends > 0; }));
    // The error of the run stays empty: a failed judgement is reported in that message's own
    // result and does not end the run.
    EXPECT_EQ(log.error, "");
    // A failed judgement is delivered with its reason, unlike a message whose account is gone,
    // which gives no result at all.
    ASSERT_EQ(log.results.size(), 3u);
    EXPECT_EQ(log.results[1].result.failure, "the plug-in failed");
    EXPECT_FALSE(log.results[1].result.judged);
    EXPECT_EQ(ReadStored(alice, failing).mark, filtering::MessageKindErrorSent);
    EXPECT_EQ(ReadStored(alice, failing).reason, "stored reason");
    for (int64_t judged : {first, last}) EXPECT_EQ(ReadStored(alice, judged).reason, "judged");
    std::vector<std::string> killed;
    job->HandOverRequests([&](const checking::TCheckAccountParas& r) {
        for (const auto& k : r.killMessages) killed.push_back(k.uidl);
    });
    // Only the two judged messages are to be killed; the failed one must not reach the server.
    EXPECT_EQ(killed, (std::vector<std::string>{"a1", "a3"}));
}

// A job that goes while its worker waits for a call into the main thread (a
// box the plug-in asked for) serves that call and then ends: no deadlock.
TEST(ApplyFiltersJob, AJobThatGoesWhileItsWorkerWaitsForTheMainThreadServesTheCall) {
    ProgramFolder folder;
    const int32_t alice = AddAccount("alice", "alice@home.example");
    const std::vector<int64_t> positions = AddMessages(alice, 100, "Hello");
    // Both are shared between the worker and the main thread, hence atomic. The verdict holds them
    // by reference, which is sound because the job is gone, and its worker with it, before they
    // are.
    std::atomic<bool> asking{false};
    std::atomic<int> served{0};
    folder.Judge(
        [&](const platform::TJudgedMessage&, int32_t&, std::string&, uint16_t&) -> uint8_t {
            // The exchange lets only the first message ask. Every later judgement returns at once,
            // so served can never pass 1.
            if (!asking.exchange(true)) checking::Synchronize([&] { served += 1; });
            return faSpam;
        });
    TRunLog log;
    auto job = StartJob(0, ItemsOf(alice, positions), log);
    // No events run here: the worker's call waits for the main thread.
    while (!asking) std::this_thread::yield();
    // The flag goes up just before the call is made, so the job may start to go slightly before
    // the call arrives or while it is already waiting. In both cases the call has to be served
    // before the worker can end.
    job.reset();
    EXPECT_EQ(served, 1);
    EXPECT_EQ(log.ends, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.ends, 0) << "nothing is delivered once the job has gone";
}

// A worker that does not end when its job goes (stuck in a judgement) is
// waited for only up to the bound (shortened here): the job goes, the worker
// is left behind with what it uses (its inbox stays open) and the accounts
// it holds are named; let go, it ends by itself, delivering nothing.
TEST(ApplyFiltersJob, AWorkerThatDoesNotEndIsLeftBehindWhenItsJobGoes) {
    ProgramFolder folder;
    const int32_t alice = AddAccount("alice", "alice@home.example");
    const std::vector<int64_t> positions = AddMessages(alice, 10, "Hello");
    struct TStuck {
        std::atomic<bool> inside{false}, letGo{false};
    };
    // Shared and captured by value, because this worker outlives its job: the verdict must own the
    // flags it keeps reading.
    const auto stuck = std::make_shared<TStuck>();
    folder.Judge([stuck](const platform::TJudgedMessage&, int32_t&, std::string&, uint16_t&) -> uint8_t {
        stuck->inside = true;
        while (!stuck->letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return faSpam;
    });
    // Must be in place before the job goes, since the wait it shortens happens when the job is
    // destroyed; 200 ms keeps the test brief.
    const testsupport::TWorkerWaitsScope waits([](platform::TWorkerWaits& w) { w.ApplyFiltersStopMs = 200; });
    TRunLog log;
    auto job = StartJob(0, ItemsOf(alice, positions), log);
    while (!stuck->inside) std::this_thread::yield();
    // The list of workers left behind belongs to the class and not to one job, so the test first
    // makes sure that none is left from before.
    ASSERT_FALSE(TApplyFiltersJob::LeftBehind());
    job.reset();
    EXPECT_TRUE(TApplyFiltersJob::LeftBehind());
    EXPECT_EQ(TApplyFiltersJob::LeftBehindAccounts(), std::vector<int32_t>{alice});
    EXPECT_EQ(TInboxFile::OpenCount(alice), 1) << "the worker keeps its inbox";
    stuck->letGo = true;
    // Waits until the inbox and the filters file are both closed. This also keeps the temporary
    // folder from being removed while the worker still uses it.
    EXPECT_TRUE(WaitFor([&] { return TInboxFile::OpenCount(alice) == 0 && TFiltersFile::OpenCount() == 0; }))
        << "the worker ended and let go of what it used";
    QCoreApplication::processEvents();
    EXPECT_EQ(log.ends, 0);
    // No events ran between the start and the end of the job, so not even a first batch was
    // delivered, and nothing may follow once the worker is let go.
    EXPECT_TRUE(log.results.empty());
}
