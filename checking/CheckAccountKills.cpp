// Kills: DELEs in the open session (sent ahead where the server pipelines)
// and what the session's end commits of them, the kills the request listed
// that the walk did not meet, and failed kills retried on a fresh connection.
#include "checking/CheckAccount.h"

#include <algorithm>

#include "checking/CheckTexts.h"
#include "checking/IdPOP3.h"
#include "checking/InboxUpdates.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "platform/StringTable.h"
#include "records/UidlFile.h"

using filtering::MailsBeforeKill;
using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::MessageKindSpam;
using filtering::MessageStatusInbox;
using filtering::PendingKillAction;
using filtering::PendingKillBits;
using filtering::PendingKillByUser;
using filtering::PendingKillRecipients;
using filtering::TInboxFile;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faNone;

using records::ECannotOpenFile;
using records::TUidlFile;

namespace checking {

bool TCheckAccount::DeleteOnServer(int n) {
    try {
        return pop3_->DeleteMessage(n);
    } catch (...) {
        // A failed transport closed the session; the caller reports the
        // message, and the walk stops at the lost connection.
        return false;
    }
}

bool TCheckAccount::WriteKillPending(int32_t position, uint16_t bits) {
    if (auto* w = MailStateServices()) return w->SetKillPending(accountId_, *inbox_, position, bits);
    return TInboxUpdates::SetKillPending(*inbox_, position, bits);
}

bool TCheckAccount::MarkKillPending(int n, int32_t position, uint16_t bits) {
    WaitForStores();
    bool marked = false;
    try {
        // On the main thread, as every other change of a stored record: the
        // window and a re-filtering run write the same mark word. The mark
        // is flushed before the call returns, so it is in the file before
        // any DELE goes out for it.
        Synchronize([&] { marked = WriteKillPending(position, bits); });
    } catch (const std::exception& e) {
        ShowLine(e.what(), true);
    }
    if (marked) return true;
    // Without the mark a kill cut short would be forgotten: no DELE.
    ShowLine(platform::FmtLoadStr(sKillingFailed, {n}), true);
    results_.errors += 1;
    return false;
}

void TCheckAccount::ListedKill(int n, const std::string& uidl, int32_t uidlPosition, uint8_t killAction,
                               uint16_t mask) {
    WaitForStores();
    // The stored record the committed kill will mark killed carries the
    // kill as pending until then.
    int32_t marked = -1;
    if (uidlPosition >= 0) {
        if (currentInboxIndex_ < 0) currentInboxIndex_ = inbox_->FindByUidl(uidl);
        marked = currentInboxIndex_;
    } else if (killAction != faNone) {
        marked = currentInboxIndex_;
    }
    ShowLine(platform::FmtLoadStr(sKilling, {n}), false);
    if (marked >= 0 && !MarkKillPending(n, marked, PendingKillBits(killAction == faNone ? faKill : killAction, mask, true))) {
        failedListedKills_.insert(uidl);
        return;
    }
    if (!DeleteOnServer(n)) {
        ShowLine(platform::FmtLoadStr(sKillingFailed, {n}), true);
        results_.errors += 1;
        failedListedKills_.insert(uidl);
        return;
    }
    TSessionKill kill;
    kill.kind = TSessionKill::TKind::Listed;
    kill.uidl = uidl;
    kill.number = n;
    kill.hasEntry = killAction != faNone;
    kill.entryPosition = currentInboxIndex_;
    kill.uidlPosition = uidlPosition;
    AddStoredKill(std::move(kill), killAction, mask);
}

void TCheckAccount::AddStoredKill(TSessionKill kill, uint8_t action, uint16_t mask) {
    WaitForStores();
    if (kill.uidlPosition >= 0) {
        if (currentInboxIndex_ < 0) currentInboxIndex_ = inbox_->FindByUidl(kill.uidl);
        kill.inboxIndex = currentInboxIndex_;
    }
    const bool mail = kill.inboxIndex >= 0 && MailsBeforeKill(action);
    sessionKills_.push_back(std::move(kill));
    if (mail) MailAboutStoredKill(action, mask);
}

void TCheckAccount::KillJudged(TFilterKill kill) {
    // A copy of a message to be killed is stored before the DELE, in the
    // inbox as spam: it moves to the killed folder once the server has
    // committed the deletion, and a copy that cannot be stored keeps the
    // message on the server.
    // The stored copy (or, without one, the old record of a message
    // retrieved again) carries the kill as pending until it is committed.
    const uint16_t pending = PendingKillBits(kill.verdict, kill.recipients, false);
    if (kill.keepCopy) {
        record_.SetStatus(MessageStatusInbox);
        record_.kind = static_cast<uint16_t>(record_.kind | pending);
        if (!kill.retrieveAgain && pop3_->Pipelining() && pop3_->WalkCanGoOn()) {
            // Stored in turn with the records before it, without the walk
            // waiting; the DELE goes out once the copy is in place, and the
            // main thread shows the killing where the walk would have.
            TCopyAhead copy;
            copy.stored = std::make_shared<TStoredCopy>();
            copy.record = PostRecord(kill.number, kill.uidl, copy.stored, platform::FmtLoadStr(sKilling, {kill.number}));
            copy.kill = std::move(kill);
            copy.kill.spamAddresses = std::move(spamAddresses_);
            spamAddresses_ = {};
            copiesAhead_.push_back(std::move(copy));
            return;
        }
        if (!StoreRecord(kill.number, kill.uidl, kill.retrieveAgain, kill.oldIndex, kill.storedAt)) return;
    } else if (kill.retrieveAgain && kill.oldIndex >= 0 && !MarkKillPending(kill.number, kill.oldIndex, pending)) {
        return;
    }
    ShowLine(platform::FmtLoadStr(sKilling, {kill.number}), false);
    SendKill(std::move(kill));
}

void TCheckAccount::SendCopiesAhead(bool all) {
    while (!copiesAhead_.empty()) {
        bool done;
        int32_t position;
        {
            std::lock_guard lock(posted_.mutex);
            done = copiesAhead_.front().stored->done;
            position = copiesAhead_.front().stored->uidlPosition;
        }
        if (!done) {
            if (!all) return;
            WaitForStores();
            continue;
        }
        TCopyAhead copy = std::move(copiesAhead_.front());
        copiesAhead_.pop_front();
        // Not stored: the main thread told why, and the message stays on the server.
        if (position < 0) continue;
        TFilterKill kill = std::move(copy.kill);
        kill.storedAt = copy.record->Id;
        // The kill's own message is the current one while its DELE goes out.
        filtering::TMessageRecord record = std::move(*copy.record);
        TSpamAddresses addresses = std::move(kill.spamAddresses);
        std::swap(record_, record);
        std::swap(spamAddresses_, addresses);
        const int32_t index = currentInboxIndex_;
        currentInboxIndex_ = kill.storedAt;
        try {
            SendKill(std::move(kill));
        } catch (const std::exception& e) {
            ShowLine(e.what(), true);
            results_.errors += 1;
        }
        std::swap(record_, record);
        std::swap(spamAddresses_, addresses);
        currentInboxIndex_ = index;
    }
}

void TCheckAccount::SendKill(TFilterKill kill) {
    if (pop3_->DeleteAhead(kill.number)) {
        // Settled when the answer comes, with the message it is about.
        kill.record = std::move(record_);
        record_.Clear();
        kill.spamAddresses = std::move(spamAddresses_);
        currentInboxIndex_ = kill.storedAt;
        killsAhead_.push_back(std::move(kill));
        return;
    }
    FinishFilterKill(kill, DeleteOnServer(kill.number));
}

void TCheckAccount::FinishFilterKill(const TFilterKill& kill, bool deleted) {
    if (deleted) {
        TSessionKill k;
        k.kind = TSessionKill::TKind::Filter;
        k.uidl = kill.uidl;
        k.number = kill.number;
        k.inboxIndex = kill.storedAt;
        k.retrieveAgain = kill.retrieveAgain;
        k.verdict = kill.verdict;
        k.mask = kill.recipients;
        if (kill.retrieveAgain && !kill.keepCopy) {
            // The old record and its UIDL go once the deletion is committed.
            k.uidlPosition = kill.uidlPosition;
            k.oldIndex = kill.oldIndex;
        }
        sessionKills_.push_back(std::move(k));
        if (MailsBeforeKill(kill.verdict)) {
            uint16_t bits = AutoMailAfterKill(kill.verdict, kill.recipients);
            if (bits != 0 && kill.storedAt >= 0) {
                currentInboxIndex_ = kill.storedAt;
                messageFlag_ = static_cast<uint8_t>(bits);
                UpdateMessageFlags();
            }
        }
        // Not stored: the files saved for it have no record to belong to.
        if (!kill.keepCopy) DeleteSavedAttachments();
        currentInboxIndex_ = kill.storedAt;
        return;
    }
    // The message stays on the server: kept as spam, its kill tried again
    // on a fresh connection when the check goes that far.
    ShowLine(platform::FmtLoadStr(sKillingFailed, {kill.number}), true);
    results_.errors += 1;
    record_.SetStatus(MessageStatusInbox);
    // Stored with its kill pending: tried again on a fresh connection, and
    // by later checks until the server carries it out.
    record_.kind = static_cast<uint16_t>(MessageKindSpam | PendingKillBits(kill.verdict, kill.recipients, false));
    countedStore_ = {};
    if (!kill.retrieveAgain) {
        results_.spams += 1;
        results_.newMessages += 1;
        // Taken back by the store below when it fails.
        if (kill.storedAt < 0) countedStore_ = {&results_.spams, true};
    }
    int32_t storedAt = kill.storedAt;
    if (storedAt < 0 && !StoreRecord(kill.number, kill.uidl, kill.retrieveAgain, kill.oldIndex, storedAt)) return;
    failedKills_.push_back({kill.uidl, kill.number, kill.retrieveAgain});
    retryRequest_.AddKillMessage(TKillMessagePara(kill.uidl, storedAt, kill.verdict, kill.recipients));
}

void TCheckAccount::SettleKillsAhead(bool all) {
    if (killsAhead_.empty()) return;
    std::vector<TIdPOP3::TDeleteAnswer> answers;
    if (pop3_) {
        if (all) pop3_->ReadAnswersAhead();
        answers = pop3_->TakeDeleteAnswers();
    }
    // The answers come in the order the DELEs went out; those the
    // connection never brought leave their messages on the server.
    size_t next = 0;
    while (!killsAhead_.empty() && (next < answers.size() || all)) {
        TFilterKill kill = std::move(killsAhead_.front());
        killsAhead_.pop_front();
        const bool deleted = next < answers.size() && answers[next].number == kill.number && answers[next].deleted;
        ++next;
        // The kill's own message is the current one while it is settled.
        std::swap(record_, kill.record);
        std::swap(spamAddresses_, kill.spamAddresses);
        const int32_t index = currentInboxIndex_;
        try {
            FinishFilterKill(kill, deleted);
        } catch (const std::exception& e) {
            ShowLine(e.what(), true);
            results_.errors += 1;
        }
        std::swap(record_, kill.record);
        std::swap(spamAddresses_, kill.spamAddresses);
        currentInboxIndex_ = index;
    }
}

void TCheckAccount::MailAboutStoredKill(uint8_t action, uint16_t mask) {
    if (!ReadStoredRecord(currentInboxIndex_)) return;
    TakeSpamAddressesFromRecord();
    uint16_t bits = AutoMailAfterKill(action, mask);
    if (bits != 0) {
        messageFlag_ = static_cast<uint8_t>(bits);
        UpdateMessageFlags();
    }
}

void TCheckAccount::DeleteUidlRecord(const std::string& uidl, int32_t position) {
    WaitForStores();
    if (!uidlFile_->DeleteAt(position)) {
        // The UIDL stays; its message is gone from the server, so a later
        // check that no longer lists it drops it.
        uidlFile_->Stream.Clear();
        return;
    }
    uidlIndex_.Deleted(uidl, position);
}

void TCheckAccount::ReadPendingKills() {
    WaitForStores();
    pendingKills_.clear();
    std::vector<int32_t> leftOnKilled;
    for (auto& p : inbox_->ReadPendingKills()) {
        if (p.killed)
            leftOnKilled.push_back(p.position);
        else
            pendingKills_.emplace(std::move(p.uidl), std::make_pair(p.position, p.kind));
    }
    inbox_->Stream.Clear();
    // A kill whose commit was cut short after its record was killed: only
    // its mark is left to go.
    for (int32_t position : leftOnKilled) {
        try {
            Synchronize([&] { (void)WriteKillPending(position, 0); });
        } catch (const std::exception&) {
            // Tried again by the next check; the record is killed either way.
        }
    }
}

void TCheckAccount::RetryPendingKill(int n, const std::string& uidl, int32_t uidlPosition, int32_t position,
                                     uint16_t kind) {
    ShowLine(platform::FmtLoadStr(sKilling, {n}), false);
    if (!DeleteOnServer(n)) {
        // Still pending: the next check tries again.
        ShowLine(platform::FmtLoadStr(sKillingFailed, {n}), true);
        results_.errors += 1;
        return;
    }
    TSessionKill kill;
    kill.kind = TSessionKill::TKind::Pending;
    kill.uidl = uidl;
    kill.number = n;
    kill.uidlPosition = uidlPosition;
    kill.inboxIndex = position;
    kill.byUser = PendingKillByUser(kind);
    const uint8_t action = PendingKillAction(kind);
    // A mail the first attempt sent already is not sent again.
    const bool mailed = (action == faKillAfterComplaining && (kind & MessageKindComplaintSent) != 0) ||
                        (action == faKillAfterErrorMessage && (kind & MessageKindErrorSent) != 0);
    sessionKills_.push_back(std::move(kill));
    if (MailsBeforeKill(action) && !mailed) {
        currentInboxIndex_ = position;
        MailAboutStoredKill(action, PendingKillRecipients(kind));
    }
}

void TCheckAccount::MarkGonePendingKills() {
    WaitForStores();
    // The server no longer has these messages: their kill was committed
    // (the program ended before it could note it) or they went otherwise.
    for (const auto& [uidl, pending] : pendingKills_) {
        if (walkUidls_.Contains(uidl)) continue;
        int32_t p = uidlIndex_.Find(uidl);
        if (p >= 0) DeleteUidlRecord(uidl, p);
        currentInboxIndex_ = pending.first;
        MessageKilledOnServer();
    }
    pendingKills_.clear();
}

void TCheckAccount::MarkUnmetKills() {
    WaitForStores();
    std::vector<TKillMessagePara> left = request_.killMessages;
    for (const auto& entry : left) {
        if (CancelTest()) return;
        // A kill whose DELE failed is not marked: the message is still on the
        // server. One whose DELE awaits the end of the session is settled then.
        if (failedListedKills_.count(entry.uidl) != 0 || HasSessionKill(entry.uidl)) continue;
        currentInboxIndex_ = entry.inboxPosition;
        int32_t p = uidlIndex_.Find(entry.uidl);
        if (p >= 0) DeleteUidlRecord(entry.uidl, p);
        if (currentInboxIndex_ >= 0) MessageKilledOnServer();
    }
}

void TCheckAccount::RetryFailedKills() {
    try {
        inbox_ = std::make_unique<TInboxFile>(accountId_);
        uidlFile_ = std::make_unique<TUidlFile>(accountId_, false);
    } catch (const ECannotOpenFile&) {
        FreeConnections(true);
        return;
    }
    try {
        uidlIndex_.Build(*uidlFile_);
        CreateSocksProxy();
        pop3_ = std::make_unique<TIdPOP3>();
        incoming_ = std::make_unique<platform::TMailMessage>();
        SetPop3Properties();
        try {
            pop3_->ConnectAndLogin(ServerTimeoutMs());
        } catch (...) {
            FreeConnections(true);
            return;
        }
        if (Terminated()) {
            FreeConnections(true);
            return;
        }
        int count;
        try {
            count = pop3_->GetMessageCount();
        } catch (...) {
            count = -1;
        }
        if (count < 0) {
            FreeConnections(true);
            return;
        }
        RetrieveUidlList(count);
        for (int n = count; n >= 1 && pop3_->Connected(); --n) {
            if (Terminated()) break;
            std::string uidl = GetMessageUidl(n);
            if (uidl.empty()) continue;
            int32_t uidlPosition = uidlIndex_.Find(uidl);
            int32_t position = -1;
            uint16_t mask = 0;
            int action = retryRequest_.FindKillMessage(uidl, position, mask);
            if (action < 0) continue;
            currentInboxIndex_ = position;
            if (!DeleteOnServer(n)) continue;
            auto failed = std::find_if(failedKills_.begin(), failedKills_.end(),
                                       [&](const TFailedKill& f) { return f.uidl == uidl; });
            TSessionKill kill;
            kill.kind = TSessionKill::TKind::Retry;
            kill.uidl = uidl;
            kill.number = failed == failedKills_.end() ? n : failed->number;
            kill.retrieveAgain = failed != failedKills_.end() && failed->retrieveAgain;
            kill.uidlPosition = uidlPosition;
            AddStoredKill(std::move(kill), static_cast<uint8_t>(action), mask);
        }
    } catch (...) {
        FreeConnections(true);
        throw;
    }
    FreeConnections(true);
}

bool TCheckAccount::HasSessionKill(const std::string& uidl) const {
    return std::any_of(sessionKills_.begin(), sessionKills_.end(),
                       [&](const TSessionKill& k) { return k.uidl == uidl; });
}

void TCheckAccount::SettleSessionKills(bool committed) {
    std::vector<TSessionKill> kills;
    kills.swap(sessionKills_);
    for (const auto& kill : kills) {
        try {
            if (committed)
                CommitKill(kill);
            else
                KeepUncommittedKill(kill);
        } catch (const std::exception& e) {
            // One kill that cannot be written down does not keep the others from it.
            ShowLine(e.what(), true);
            results_.errors += 1;
        }
    }
}

void TCheckAccount::CommitKill(const TSessionKill& kill) {
    const bool files = inbox_ && uidlFile_;
    switch (kill.kind) {
    case TSessionKill::TKind::Listed:
        results_.killed += 1;
        if (!files) return;
        if (kill.uidlPosition >= 0 && kill.inboxIndex >= 0) {
            DeleteUidlRecord(kill.uidl, kill.uidlPosition);
            currentInboxIndex_ = kill.inboxIndex;
            MessageKilledOnServer();
            if (kill.hasEntry) request_.RemoveKillMessage(kill.uidl);
        } else if (kill.hasEntry) {
            // Marked as a listed kill whose record the walk could not find.
            if (kill.uidlPosition >= 0) DeleteUidlRecord(kill.uidl, kill.uidlPosition);
            if (kill.entryPosition >= 0) {
                currentInboxIndex_ = kill.entryPosition;
                MessageKilledOnServer();
            }
        }
        return;
    case TSessionKill::TKind::Filter:
        results_.filterKilled += 1;
        results_.killed += 1;
        if (!files) return;
        if (kill.inboxIndex >= 0) {
            currentInboxIndex_ = kill.inboxIndex;
            MessageKilledOnServer();
        }
        if (kill.oldIndex >= 0) {
            if (kill.uidlPosition >= 0) DeleteUidlRecord(kill.uidl, kill.uidlPosition);
            currentInboxIndex_ = kill.oldIndex;
            RemoveOldInboxMessage();
        }
        return;
    case TSessionKill::TKind::Pending:
        // Left pending by an earlier check: only the kill itself is counted.
        ShowLine(platform::FmtLoadStr(sRetryKillDone, {kill.number}), false);
        results_.killed += 1;
        if (!kill.byUser) results_.filterKilled += 1;
        if (files && kill.inboxIndex >= 0) {
            if (kill.uidlPosition >= 0) DeleteUidlRecord(kill.uidl, kill.uidlPosition);
            currentInboxIndex_ = kill.inboxIndex;
            MessageKilledOnServer();
        }
        return;
    case TSessionKill::TKind::Retry:
        ShowLine(platform::FmtLoadStr(sRetryKillDone, {kill.number}), false);
        // This undoes what the failed deletion counted in the walk.
        results_.filterKilled += 1;
        results_.killed += 1;
        results_.errors -= 1;
        if (!kill.retrieveAgain) {
            results_.spams -= 1;
            results_.newMessages -= 1;
        }
        if (files && kill.uidlPosition >= 0 && kill.inboxIndex >= 0) {
            DeleteUidlRecord(kill.uidl, kill.uidlPosition);
            currentInboxIndex_ = kill.inboxIndex;
            MessageKilledOnServer();
        }
        return;
    }
}

void TCheckAccount::KeepUncommittedKill(const TSessionKill& kill) {
    // The server keeps every message of a session that did not end with an
    // acknowledged QUIT: the inbox and the UIDL store stay as they were. A
    // retried kill keeps the line and the error of the walk.
    if (kill.kind == TSessionKill::TKind::Retry) return;
    // A session ended without QUIT for its records told why, once: its
    // kills are not told again one by one.
    if (!recordsGone_ && !recordsNotSynced_) {
        ShowLine(platform::FmtLoadStr(sKillingFailed, {kill.number}), true);
        results_.errors += 1;
    }
    // Still pending on its record: the next check tries again.
    if (kill.kind == TSessionKill::TKind::Pending) return;
    if (kill.kind == TSessionKill::TKind::Listed) {
        failedListedKills_.insert(kill.uidl);
        return;
    }
    // A filter kill becomes a failed one: counted as spam, tried again on a
    // fresh connection when the check goes that far.
    if (!kill.retrieveAgain) {
        results_.spams += 1;
        results_.newMessages += 1;
    }
    failedKills_.push_back({kill.uidl, kill.number, kill.retrieveAgain});
    int32_t position = kill.inboxIndex >= 0 ? kill.inboxIndex : kill.oldIndex;
    retryRequest_.AddKillMessage(TKillMessagePara(kill.uidl, position, kill.verdict, kill.mask));
}

}  // namespace checking
