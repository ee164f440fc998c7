// The walk's step for one message: its UIDL and the request's entries for
// it, its retrieval (sent ahead where the server pipelines), the record built
// from it, the verdict, and the record stored with its UIDL.
#include "checking/CheckAccount.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "checking/CheckTexts.h"
#include "checking/FilterEngineCalls.h"
#include "checking/IdPOP3.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/HeaderAnalysis.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "platform/StringTable.h"
#include "platform/TextCase.h"
#include "records/CommonProcs.h"
#include "records/UidlFile.h"

using filtering::AnalyzeReceivedField;
using filtering::DecodeHeaderText;
using filtering::GetReceivedDate;
using filtering::HeaderTypeReceived;
using filtering::IsKillAction;
using filtering::MailsBeforeKill;
using filtering::MessageKindFriend;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;
using filtering::TAttachmentPartInfo;
using filtering::TStringList;
using filtering::TTextPartInfo;
using filtering::faFriend;
using filtering::faIgnore;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faNone;
using filtering::faPossibleSpam;
using filtering::faSpam;


namespace checking {

namespace {

constexpr double Year1980 = 29221.0;

// Retrievals sent ahead to a server that pipelines: at most this many, and
// no more listed bytes than this beyond the first of them.
constexpr size_t kWindowMessages = 64;
constexpr int64_t kWindowBytes = 16 * 1024 * 1024;
// A full window is topped up once a quarter of it has been read, so that
// the commands go out in groups rather than one write per message.
constexpr size_t kWindowRefill = kWindowMessages / 4;
// A message listed at no more than this is read before its turn and parsed
// beside the one before it; a larger one is read and parsed in its turn, so
// that it is not held beside another.
constexpr int64_t kReadAheadBytes = 4 * 1024 * 1024;

// "yymmddhhnn" of a moment.
std::string DateStamp(platform::TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    platform::DecodeDate(t, y, mo, d);
    platform::DecodeTime(t, h, mi, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", y % 100, mo, d, h, mi);
    return buf;
}

std::string WithoutFinalBreak(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A header as the record keeps it: the lines joined, encoded words decoded.
std::string DecodedHeader(const platform::THeaderList& header) {
    return DecodeHeaderText(WithoutFinalBreak(header.Text()));
}

}  // namespace

TPreparedMessage TCheckAccount::PrepareMessage(const platform::TMailMessage& message,
                                               const std::string& attachmentFolder) {
    TPreparedMessage prepared;
    prepared.headers.reserve(message.parts.size() + 1);
    prepared.headers.push_back(DecodedHeader(message.header));
    for (const auto& part : message.parts) prepared.headers.push_back(DecodedHeader(part.header));
    // One that cannot be written here is saved by BuildRecord itself.
    prepared.files.resize(message.parts.size());
    for (size_t k = 0; k < message.parts.size(); ++k)
        if (!message.parts[k].IsText()) (void)prepared.files[k].Write(attachmentFolder, message.parts[k].body);
    return prepared;
}

void TCheckAccount::ProcessMessage(int n) {
    SendCopiesAhead(false);
    SettleKillsAhead(false);
    std::string uidl = GetMessageUidl(n);
    if (uidl.empty()) {
        ShowLine(platform::FmtLoadStr(sUidlFailed, {n}), true);
        results_.errors += 1;
        walkComplete_ = false;
        return;
    }
    if (walkUidls_.Contains(uidl)) {
        // Taken for the message met first, this one would be passed over for good.
        ShowLine(platform::FmtLoadStr(sDuplicateUidl, {n}), true);
        results_.errors += 1;
        walkComplete_ = false;
        return;
    }
    walkUidls_.Add(uidl, 0);
    int32_t uidlPosition = uidlIndex_.Find(uidl);
    int32_t position = -1;
    uint16_t mask = 0;
    int action = request_.FindKillMessage(uidl, position, mask);
    uint8_t killAction = action < 0 ? faNone : static_cast<uint8_t>(action);
    currentInboxIndex_ = position;
    if (killAction != faNone || request_.clearInbox) {
        // The DELEs go out in the walk's order.
        SendCopiesAhead(true);
        ListedKill(n, uidl, uidlPosition, killAction, mask);
        return;
    }
    if (auto pending = pendingKills_.find(uidl); pending != pendingKills_.end()) {
        SendCopiesAhead(true);
        RetryPendingKill(n, uidl, uidlPosition, pending->second.first, pending->second.second);
        return;
    }
    bool retrieveAgain = false;
    uint8_t mode = 0;
    int32_t lines = 0;
    if (uidlPosition >= 0) {
        if (!request_.FindRetrieveMessage(uidl, position, mode, lines)) return;
        retrieveAgain = true;
        currentInboxIndex_ = position;
    }
    JudgeAndStore(n, uidl, uidlPosition, retrieveAgain, mode, lines, mask);
}

std::string TCheckAccount::FetchCommand(int n, uint8_t mode, int32_t lines, uint32_t size) const {
    if (lines < 0) lines = 0;
    switch (mode) {
    case 1: return TIdPOP3::TopCommand(n, lines);
    case 2: return TIdPOP3::TopCommand(n, 0);
    case 3: return TIdPOP3::RetrCommand(n);
    default: {
        // By size; an unknown mode is taken as this one.
        int64_t kb = static_cast<int64_t>(size / 1024);
        return kb > static_cast<int64_t>(account_.General.RetrieveAllMaxKB) ? TIdPOP3::TopCommand(n, lines)
                                                                            : TIdPOP3::RetrCommand(n);
    }
    }
}

bool TCheckAccount::Fetch(int n, uint8_t mode, int32_t lines, std::exception_ptr& parseFailure,
                          std::exception_ptr& failure) {
    try {
        return pop3_->RetrieveParsed(FetchCommand(n, mode, lines, record_.size), *incoming_, incomingPrepared_,
                                     parseFailure);
    } catch (...) {
        failure = std::current_exception();
        return false;
    }
}

int TCheckAccount::MessageSize(int n) {
    if (haveSizes_) {
        auto it = sizes_.find(n);
        if (it != sizes_.end()) return it->second;
    } else {
        try {
            return pop3_->GetMessageSize(n);
        } catch (const std::exception&) {
            // Refused or the connection is gone: the red line below says so.
        }
    }
    ShowLine(platform::FmtLoadStr(sSizeFailed, {n}), true);
    results_.errors += 1;
    return -1;
}

std::string TCheckAccount::PlannedCommand(int n) const {
    // Only what the listings tell: a message whose UIDL must be asked for is not planned.
    const size_t listed = ListedUidl(n);
    if (listed == kNoListedUidl || !haveSizes_) return std::string();
    const std::string& uidl = uidlList_[listed].first;
    if (!IsValidUidl(uidl) || walkUidls_.Contains(uidl) || request_.clearInbox || pendingKills_.count(uidl) != 0 ||
        inboxFull_ || storeFailed_)
        return std::string();
    int32_t position = -1;
    uint16_t mask = 0;
    if (request_.FindKillMessage(uidl, position, mask) >= 0) return std::string();
    uint8_t mode = account_.General.RetrieveMode;
    int32_t lines = account_.General.TopLines;
    if (uidlIndex_.Find(uidl) >= 0 && !request_.FindRetrieveMessage(uidl, position, mode, lines)) return std::string();
    auto size = sizes_.find(n);
    if (size == sizes_.end()) return std::string();
    return FetchCommand(n, mode, lines, static_cast<uint32_t>(size->second));
}

void TCheckAccount::FillWindow(int n) {
    if (!pop3_->Pipelining() || !pop3_->Connected()) return;
    // What the walk has passed is no longer in flight.
    window_.erase(std::remove_if(window_.begin(), window_.end(), [n](const auto& w) { return w.first > n; }),
                  window_.end());
    int64_t bytes = 0;
    for (const auto& w : window_) bytes += w.second;
    if (nextPlanned_ > n) nextPlanned_ = n;
    if (window_.size() > kWindowMessages - kWindowRefill) return;
    // The commands that fill the window go out in one write.
    std::vector<std::string> commands;
    std::vector<bool> readAhead;
    while (nextPlanned_ >= 1 && window_.size() < kWindowMessages && (window_.empty() || bytes < kWindowBytes)) {
        int m = nextPlanned_--;
        std::string command = PlannedCommand(m);
        if (command.empty()) continue;
        int64_t size = std::max(0, sizes_[m]);
        // Nothing is sent for ahead that the disk has no room for: the walk
        // meets it in its turn, once what is on its way is stored.
        if (!RoomToFetch(size, false)) {
            nextPlanned_ = m;
            break;
        }
        commands.push_back(std::move(command));
        readAhead.push_back(size <= kReadAheadBytes);
        window_.emplace_back(m, size);
        bytes += size;
    }
    pop3_->Prefetch(commands, readAhead);
}

bool TCheckAccount::BuildRecord(const std::string& uidl) {
    // The parts' texts move into the record and saved attachments are let
    // go, so that a large message is not held twice.
    platform::TMailMessage& m = *incoming_;
    // The headers decoded on the parsing thread, where they were.
    std::vector<std::string>& headers = incomingPrepared_.headers;
    const bool decoded = headers.size() == m.parts.size() + 1;
    auto header = [&](size_t i, const platform::THeaderList& h) {
        return decoded ? std::move(headers[i]) : DecodedHeader(h);
    };
    // An attachment written ahead gets its name here, in the walk's order;
    // one that was not (or whose name cannot be given it) is written now.
    auto save = [&](size_t k, const std::string& path) {
        std::vector<platform::TUnnamedFile>& files = incomingPrepared_.files;
        if (k < files.size() && files[k].Written() && files[k].LinkAs(path)) return true;
        return m.parts[k].SaveToFile(path);
    };
    attachmentError_ = 0;
    record_.downloadTime = platform::Now();
    record_.read = false;
    record_.priority = static_cast<uint8_t>(std::clamp(m.priority, 0, 4));
    record_.SetHeaderText(header(0, m.header));
    record_.messageDate = GetReceivedDate(record_.GetHeaderValue("Received"));
    if (record_.messageDate < Year1980) record_.messageDate = record_.downloadTime;
    record_.SetUidl(uidl);
    record_.chosenPart = 0;
    record_.textParts.clear();
    record_.attachments.clear();
    std::string stamp = DateStamp(record_.messageDate);
    for (size_t k = m.parts.size(); k-- > 0;) {
        platform::TMessagePart& part = m.parts[k];
        if (part.IsText()) {
            if (platform::TrimmedView(part.body).empty()) continue;
            const bool preferred = record_.chosenPart == 0 ||
                                   (platform::AnsiLowerCase(part.contentType).find("text/plain") != std::string::npos &&
                                    !(settings_->htmlMarkers && settings_->htmlMarkers->IsHtmlFormat(part.body)));
            TTextPartInfo info;
            info.header = header(k + 1, part.header);
            info.body = std::move(part.body);
            record_.AddPart(std::move(info));
            if (preferred) record_.chosenPart = static_cast<uint16_t>(record_.GetPartCount());
        } else {
            TAttachmentPartInfo info;
            info.header = header(k + 1, part.header);
            info.path = attachmentNames_.Make(attachmentFolder_, stamp);
            bool saved = !info.path.empty() && save(k, info.path);
            int error = saved || info.path.empty() ? 0 : errno;
            // The folder may have gone (or never been made) since the check
            // began: it is looked for only when a save fails.
            if (!saved && !info.path.empty() && !platform::DirectoryExists(attachmentFolder_)) {
                platform::ForceDirectories(attachmentFolder_);
                saved = part.SaveToFile(info.path);
                error = saved ? 0 : errno;
            }
            std::string().swap(part.body);
            if (!saved) {
                attachmentError_ = error;
                attachmentFile_ = info.path;
                // A record must never point at a file that is not there.
                if (!info.path.empty() && platform::DeleteFile(info.path)) attachmentNames_.Freed(info.path);
                DeleteSavedAttachments();
                return false;
            }
            savedAttachments_.Add(info.path);
            record_.AddAttachment(std::move(info));
        }
    }
    if (record_.GetPartCount() == 0) {
        TTextPartInfo info;
        info.header.clear();
        info.body = std::move(m.body);
        record_.AddPart(std::move(info));
        record_.chosenPart = 1;
    }
    return true;
}

void TCheckAccount::DeleteSavedAttachments() {
    for (const auto& a : record_.attachments)
        if (!a.path.empty() && platform::DeleteFile(a.path)) attachmentNames_.Freed(a.path);
}

std::string TUniqueNames::Make(const std::string& folder, const std::string& name) {
    const std::string base = folder + name;
    long long& next = next_[base];
    for (long long n = next; n <= INT_MAX; ++n) {
        std::string candidate = n == 0 ? base : base + "_" + std::to_string(n);
        if (!platform::FileOrDirectoryExists(candidate)) {
            next = n + 1;
            return candidate;
        }
    }
    return std::string();
}

void TUniqueNames::Freed(const std::string& path) {
    for (auto& [base, next] : next_) {
        if (path.compare(0, base.size(), base) != 0) continue;
        if (path.size() == base.size()) {
            next = 0;
        } else if (path[base.size()] == '_') {
            const auto n = platform::ParseIntStrict<long long>(std::string_view(path).substr(base.size() + 1));
            if (n && *n >= 1) next = std::min(next, *n);
        }
    }
}

uint8_t TCheckAccount::Judge(int32_t& filterId, std::string& reason, uint16_t& mask) {
    uint8_t verdict;
    try {
        verdict = filters_->FilterMessage(record_, lowerAddress_, filterId, reason, mask, settings_->categoryActive);
    } catch (const std::exception& e) {
        // A filter that fails leaves the message unjudged by the filters;
        // the log tells why.
        verdict = faNone;
        reason.clear();
        ShowLine(e.what(), true);
        results_.errors += 1;
    }
    if (verdict == faNone && receivedLists_) {
        TStringList addresses, hosts, countries;
        AnalyzeReceivedField(HeaderTypeReceived, record_.GetHeaderValue("Received"), addresses, hosts, countries);
        if (TCheckFilters::ContainsCountryCode(settings_->countryCodes, countries, reason))
            verdict = settings_->countryAction;
    }
    return verdict;
}

bool TCheckAccount::RetrieveMessage(int n, const std::string& uidl, bool retrieveAgain, uint8_t mode, int32_t lines) {
    // One sent for ahead is on its way already; any other is fetched only
    // where there is room for it.
    const bool sentAhead = SentAhead(n);
    if (const auto listed = sizes_.find(n); haveSizes_ && !sentAhead && listed != sizes_.end() && !RoomToFetch(listed->second))
        return false;
    ShowLine(platform::FmtLoadStr(sRetrieving, {n}), false, true);
    // Every message starts from an empty record, so nothing of the previous one carries over.
    // (The message read before goes when this one is fetched.)
    record_.Clear();
    const int size = MessageSize(n);
    record_.size = static_cast<uint32_t>(size);
    if (!haveSizes_ && size >= 0 && !RoomToFetch(size)) return false;
    if (!retrieveAgain) {
        mode = account_.General.RetrieveMode;
        lines = account_.General.TopLines;
    }
    {
        std::exception_ptr parseFailure, failure;
        if (!Fetch(n, mode, lines, parseFailure, failure)) {
            ShowLine(platform::FmtLoadStr(sRetrievingFailed, {n}), true);
            results_.errors += 1;
            if (failure) ReportFailureCause(failure);
            return false;
        }
        if (parseFailure) std::rethrow_exception(parseFailure);
    }  // the text went before the record is built
    if (!BuildRecord(uidl)) {
        // A disk that refuses every write (full, switched read-only, failing)
        // stops the store, told once with the file and the reason; any other
        // failure is this message's, told with the file and the reason too.
        const int error = attachmentError_;
        const bool wholeDisk = error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO || error == EFBIG;
        const std::string line =
            wholeDisk    ? StoreStopped(attachmentFile_, error)
            : error != 0 ? platform::FmtLoadStr(sAttachmentsFailedBecause, {n, attachmentFile_, std::strerror(error)})
                         : platform::FmtLoadStr(sAttachmentsFailed, {n});
        if (!line.empty()) {
            ShowLine(line, true);
            results_.errors += 1;
        }
        return false;
    }
    spamAddresses_ = {incoming_->sender, incoming_->from, incoming_->replyTo};
    return true;
}

uint8_t TCheckAccount::FinalVerdict(uint16_t& recipients) {
    int32_t filterId = 0;
    std::string reason;
    uint8_t verdict = Judge(filterId, reason, recipients);
    if (verdict != faNone && filterId >= 1) results_.AddFilterHit(filterId);
    record_.SetReason(reason);
    const TCheckSettings& s = *settings_;
    if (MailsBeforeKill(verdict) && s.noComplaints) verdict = faKill;
    if (IsKillAction(verdict) && s.neverAutoKillMessage) verdict = faSpam;
    return verdict;
}

void TCheckAccount::MarkByVerdict(uint8_t verdict, bool retrieveAgain) {
    countedStore_ = {};
    auto count = [&](int32_t& counter) {
        if (!retrieveAgain) {
            counter += 1;
            results_.newMessages += 1;
            countedStore_ = {&counter, true};
        }
    };
    switch (verdict) {
    case faFriend:
        record_.SetStatus(MessageStatusInbox);
        record_.kind = MessageKindFriend;
        count(results_.friends);
        break;
    case faPossibleSpam:
        record_.SetStatus(MessageStatusInbox);
        record_.kind = MessageKindPossibleSpam;
        count(results_.possibleSpams);
        break;
    case faSpam:
        record_.SetStatus(MessageStatusInbox);
        record_.kind = MessageKindSpam;
        count(results_.spams);
        break;
    case faKill:
    case faKillAfterComplaining:
    case faKillAfterErrorMessage:
        // Counted once the server has committed the deletion.
        record_.SetStatus(MessageStatusKilled);
        record_.kind = MessageKindSpam;
        break;
    case faIgnore:
        // Ignored by a filter: kept in the inbox without a mark and without counting.
        record_.SetStatus(MessageStatusInbox);
        record_.kind = 0;
        break;
    default:
        record_.SetStatus(MessageStatusInbox);
        record_.kind = 0;
        if (!retrieveAgain) {
            results_.newMessages += 1;
            countedStore_ = {nullptr, true};
        }
        break;
    }
}

void TCheckAccount::JudgeAndStore(int n, const std::string& uidl, int32_t uidlPosition, bool retrieveAgain,
                                  uint8_t mode, int32_t lines, uint16_t mask) {
    if (!InboxHasRoom()) return;
    if (!RetrieveMessage(n, uidl, retrieveAgain, mode, lines)) return;
    uint16_t recipients = mask;
    const uint8_t verdict = FinalVerdict(recipients);
    MarkByVerdict(verdict, retrieveAgain);
    const int32_t oldIndex = currentInboxIndex_;
    if (!IsKillAction(verdict)) {
        if (!retrieveAgain) {
            // Nothing of this message needs its position: the walk goes on
            // while the main thread appends it.
            PostRecord(n, uidl);
            return;
        }
        int32_t storedAt = -1;
        StoreRecord(n, uidl, retrieveAgain, oldIndex, storedAt);
        return;
    }
    TFilterKill kill;
    kill.number = n;
    kill.uidl = uidl;
    kill.uidlPosition = uidlPosition;
    kill.retrieveAgain = retrieveAgain;
    kill.verdict = verdict;
    kill.recipients = recipients;
    kill.keepCopy = settings_->saveACopyOfKilledMessages;
    kill.oldIndex = oldIndex;
    KillJudged(std::move(kill));
}

bool TCheckAccount::StoreRecord(int n, const std::string& uidl, bool retrieveAgain, int32_t oldIndex,
                                int32_t& storedAt) {
    const TCountedStore counted = countedStore_;
    countedStore_ = {};
    // A message that is not stored is not counted as new.
    auto uncount = [this, counted] {
        if (counted.counter) *counted.counter -= 1;
        if (counted.newMessage) results_.newMessages -= 1;
    };
    std::string removal;
    int32_t p = -1;
    try {
        p = AddMessageToInbox(retrieveAgain ? nullptr : &uidl, removal);
    } catch (const std::exception&) {
        const std::string line = StoreFailureLine(std::current_exception());
        if (!line.empty()) {
            ShowLine(line, true);
            results_.errors += 1;
        }
        uncount();
        DeleteSavedAttachments();
        return false;
    }
    storedAt = record_.Id;
    currentInboxIndex_ = storedAt;
    if (!retrieveAgain) {
        if (p < 0) {
            // Without its UIDL the message would be stored again by the next
            // check: the record went too, and the message stays on the server.
            if (const std::string line = UidlFailureLine(n, uidlWriteError_); !line.empty()) {
                ShowLine(line, true);
                results_.errors += 1;
            }
            uncount();
            if (!removal.empty()) {
                ShowLine(removal, true);
                results_.errors += 1;
            }
            storedAt = -1;
            currentInboxIndex_ = -1;
            return false;
        }
        uidlIndex_.Added(uidl, p);
    } else {
        // The new copy is in place before the old record goes.
        currentInboxIndex_ = oldIndex;
        RemoveOldInboxMessage();
        currentInboxIndex_ = storedAt;
    }
    return true;
}

}  // namespace checking
