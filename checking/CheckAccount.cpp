#include "checking/CheckAccount.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "checking/CheckTexts.h"
#include "checking/ExceptionText.h"
#include "checking/FilterEngineCalls.h"
#include "checking/IdPOP3.h"
#include "checking/InboxUpdates.h"
#include "checking/Synchronize.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/InboxFile.h"
#include "netlib/BWKSMTPRelay.h"
#include "platform/AsciiText.h"
#include "platform/Connection.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/HeaderList.h"
#include "platform/Hooks.h"
#include "platform/IntParse.h"
#include "platform/SmtpClient.h"
#include "platform/SmtpMessage.h"
#include "platform/StringTable.h"
#include "platform/TextCase.h"
#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/Log.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"

namespace checking {

namespace {

constexpr double Year1980 = 29221.0;

// Retrievals sent ahead to a server that pipelines: at most this many, and
// no more listed bytes than this beyond the first of them.
constexpr size_t kWindowMessages = 64;
constexpr int64_t kWindowBytes = 16 * 1024 * 1024;

std::atomic<int> nextShutdownGroup{100000};

int TimeoutMs(const TAccountRecord& account) {
    int64_t ms = static_cast<int64_t>(account.General.ServerTimeout) * 1000;
    if (ms <= 0 || ms > 3600000) return 0;  // the connection's default
    return static_cast<int>(ms);
}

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

constexpr size_t MaxCauseBytes = 512;

// A text for the log: never the password, no line breaks or other control
// characters, and not longer than a line should be.
std::string LoggableText(std::string text, const std::string& password) {
    if (!password.empty())
        for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
            text.replace(at, password.size(), "***");
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return platform::Utf8Truncate(platform::Trim(text), MaxCauseBytes);
}

// Why a connect or a log-on failed: our own description, and apart from it
// what the server replied when it refused.
struct TFailureCause {
    std::string own;
    std::string server;
};

TFailureCause DescribeFailure(std::exception_ptr failure, const std::string& password) {
    TFailureCause cause;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::EProtocolError& e) {
        // A reply code: the text is the server's; none: the text is ours.
        if (e.ReplyCode() != 0) {
            cause.own = platform::LoadStr(sServerRefused);
            cause.server = LoggableText(e.what(), password);
        } else {
            cause.own = LoggableText(e.what(), password);
        }
    } catch (const std::exception& e) {
        cause.own = LoggableText(e.what(), password);
    } catch (...) {
        cause.own = ExceptionText(failure);
    }
    if (cause.own.empty()) cause.own = ExceptionText(failure);
    return cause;
}

}  // namespace

// ---------------------------------------------------------------------------
// TUidlIndex

void TUidlIndex::Build(TUidlFile& file) {
    positions_.clear();
    TUidlRecord record;
    file.First();
    while (!file.Eof()) {
        file.Read(record);
        if (file.Stream.Good() && record.IsValid()) positions_[record.Uidl].push_back(record.Id);
        file.Next();
    }
    file.EndScan();
    file.Stream.Clear();
}

int32_t TUidlIndex::Find(const std::string& uidl) const {
    auto it = positions_.find(uidl);
    return it == positions_.end() || it->second.empty() ? -1 : it->second.front();
}

void TUidlIndex::Added(const std::string& uidl, int32_t position) {
    if (position < 0) return;
    auto& list = positions_[uidl];
    list.insert(std::upper_bound(list.begin(), list.end(), position), position);
}

void TUidlIndex::Deleted(const std::string& uidl, int32_t position) {
    auto it = positions_.find(uidl);
    if (it == positions_.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), position), list.end());
    if (list.empty()) positions_.erase(it);
}

// ---------------------------------------------------------------------------
// Construction and the thread

TCheckAccount* TCheckAccount::Start(TCheckAccountOwner& owner, TAccountsFile& accounts,
                                    const TCheckAccountParas& request) {
    assert(platform::IsMainThread());
    auto* worker = new TCheckAccount(owner, accounts, request);
    try {
        worker->thread_ = std::thread([worker] { worker->Run(); });
    } catch (...) {
        delete worker;
        throw;
    }
    return worker;
}

void TCheckAccount::ReportCannotStart(int32_t accountId, const std::string& reason) {
    assert(platform::IsMainThread());
    if (auto* w = MainWindow()) w->AddLog(platform::FmtLoadStr(sCheckCouldNotStart, {accountId, reason}), TLogColour::clRed);
}

TCheckAccount::TCheckAccount(TCheckAccountOwner& owner, TAccountsFile& accounts, const TCheckAccountParas& request)
    : owner_(owner),
      settings_(owner.Settings()),
      accountId_(request.accountId),
      request_(request),
      retryRequest_(request.accountId, true, false),
      shutdownGroup_(nextShutdownGroup.fetch_add(1)) {
    if (!settings_) throw std::logic_error("A check needs the round's settings");
    if (!accounts.FindById(account_, accountId_))
        throw std::runtime_error("Account " + std::to_string(accountId_) + " cannot be read");
    checkMail_ = request_.checkMail != 0;

    int id;
    switch (request_.Kind()) {
    case TCheckKind::Forward: id = 1302; break;
    case TCheckKind::Complaint: id = 1277; break;
    case TCheckKind::ClearInbox: id = 1082; break;
    case TCheckKind::Kill: id = 1089; break;
    default: id = 1055; break;
    }
    AddLog(platform::FmtLoadStr(id, {account_.AccountName}));
    if (auto* w = MainWindow()) w->ClearAccountLog(accountId_);
}

TCheckAccount::~TCheckAccount() {
    if (thread_.joinable()) thread_.join();
}

void TCheckAccount::ShutdownConnections() {
    assert(platform::IsMainThread());
    platform::ShutdownConnectionGroup(shutdownGroup_);
}

void TCheckAccount::Run() {
    try {
        Execute();
    } catch (...) {
        // Nothing leaves the thread: the check ends with an error line.
        std::exception_ptr e = std::current_exception();
        results_.errors += 1;
        try {
            ShowLine(ExceptionText(e), true);
        } catch (...) {
        }
        try {
            FreeConnections(true);
        } catch (...) {
        }
    }
    platform::ClearShutdownGroup(shutdownGroup_);
    QCoreApplication* app = QCoreApplication::instance();
    TCheckAccount* self = this;
    auto finish = [self] {
        if (self->thread_.joinable()) self->thread_.join();
        try {
            self->CheckAccountTerminate();
        } catch (...) {
        }
        delete self;
    };
    if (app == nullptr || !QMetaObject::invokeMethod(app, finish, Qt::QueuedConnection)) {
        // No main loop to end on: the object stays (nothing can use it any more).
        return;
    }
}

void TCheckAccount::Execute() {
    if (!OpenFiles()) return;
    attachmentFolder_ = owner_.GetAccountDirectory(accountId_);
    if (!attachmentFolder_.empty() && !platform::DirectoryExists(attachmentFolder_))
        platform::ForceDirectories(attachmentFolder_);
    lowerAddress_ = platform::AnsiLowerCase(account_.EmailAddress);
    receivedLists_ = settings_->categoryActive[3];
    CreateSocksProxy();
    if (checkMail_) {
        pop3_ = std::make_unique<TIdPOP3>();
        incoming_ = std::make_unique<platform::TMailMessage>();
    }
    bool ranToEnd = false;
    try {
        ranToEnd = MainPhase();
    } catch (...) {
        FreeConnections(true);
        throw;
    }
    FreeConnections(true);
    if (ranToEnd && !Terminated() && retryRequest_.HasKillMessages()) RetryFailedKills();
}

bool TCheckAccount::OpenFiles() {
    try {
        inbox_ = std::make_unique<TInboxFile>(accountId_);
        uidlFile_ = std::make_unique<TUidlFile>(accountId_, false);
        filters_ = std::make_unique<TCheckFilters>();
    } catch (const ECannotOpenFile& e) {
        statusText_ = e.what();
        ShowErrorStatus();
        results_.errors += 1;
        FreeConnections(true);
        return false;
    }
    uidlIndex_.Build(*uidlFile_);
    return true;
}

bool TCheckAccount::CancelTest() {
    if (!Terminated()) return false;
    results_.SetCanceled(true);
    return true;
}

// ---------------------------------------------------------------------------
// Log-on and listing

void TCheckAccount::SetPop3Properties() {
    pop3_->ReadTimeoutMs = TimeoutMs(account_);
    pop3_->APOP = account_.IncomingUseSecurePasswordAuth;
    pop3_->Host = account_.IncomingHost;
    pop3_->Port = account_.IncomingPort;
    pop3_->Username = account_.IncomingUserName;
    pop3_->Password = account_.IncomingPassword;
    if (socks_) pop3_->Socks = *socks_;
    pop3_->SetShutdownGroup(shutdownGroup_);
}

void TCheckAccount::CreateSocksProxy() {
    socks_.reset();
    int type = settings_->mailProxyType;
    if (type < 1 || type > 3) return;
    platform::TSocksInfo info;
    info.Version = type == 1 ? platform::TSocksVersion::Socks4
                             : (type == 2 ? platform::TSocksVersion::Socks4A : platform::TSocksVersion::Socks5);
    info.Host = settings_->mailProxyServer;
    info.Port = settings_->mailProxyPort;
    if (settings_->mailProxyAuthentication) {
        info.Username = settings_->mailProxyUsername;
        info.Password = settings_->mailProxyPassword;
    }
    socks_ = info;
}

void TCheckAccount::RetrieveUidlList(int messageCount) {
    uidlList_.clear();
    uidlByNumber_.clear();
    std::vector<std::string> lines;
    try {
        // A listing that does not give each message 1..count exactly one valid
        // UIDL is not used: the messages are then asked for one by one.
        if (!pop3_->GetUidlList(lines, messageCount)) lines.clear();
    } catch (...) {
        lines.clear();
    }
    uidlList_.reserve(lines.size());
    for (const auto& line : lines) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            uidlList_.emplace_back(line, 0);
        } else {
            uidlList_.emplace_back(line.substr(blank + 1), platform::ParseIntStrict<int>(line.substr(0, blank)).value_or(0));
        }
        uidlByNumber_.emplace(uidlList_.back().second, uidlList_.size() - 1);  // the first line of a number wins
    }
}

std::string TCheckAccount::GetMessageUidl(int n) {
    std::string uidl;
    auto it = uidlByNumber_.find(n);
    if (it != uidlByNumber_.end()) {
        uidl = uidlList_[it->second].first;
    } else {
        try {
            pop3_->GetMessageUidl(n, uidl);
        } catch (...) {
            uidl.clear();
        }
    }
    if (!IsValidUidl(uidl)) {
        try {
            pop3_->GetMessageUidl(n, uidl);
        } catch (...) {
            uidl.clear();
        }
    }
    // A UIDL the store cannot keep as it is would never be found again.
    return IsValidUidl(uidl) ? uidl : std::string();
}

// ---------------------------------------------------------------------------
// The main phase

bool TCheckAccount::MainPhase() {
    if (checkMail_) {
        SetPop3Properties();
        statusText_ = platform::FmtLoadStr(sConnecting, {account_.AccountName});
        ShowStatus();
        try {
            pop3_->ConnectOnly(TimeoutMs(account_));
        } catch (...) {
            // A stop during the connect ends it with an error: it is still a stop.
            if (!CancelTest()) {
                results_.SetConnectFailed(true);
                ReportFailureCause(std::current_exception());
            }
            return false;
        }
        if (CancelTest()) return false;
        statusText_ = platform::LoadStr(sLoggingOn);
        ShowStatus();
        try {
            pop3_->Login();
        } catch (...) {
            if (!CancelTest()) {
                results_.SetLogOnFailed(true);
                ReportFailureCause(std::current_exception());
            }
            return false;
        }
        if (CancelTest()) return false;
        statusText_ = platform::LoadStr(sGettingNumbers);
        ShowStatus();
        int count;
        try {
            count = pop3_->GetMessageCount();
        } catch (...) {
            count = -1;
        }
        results_.messagesOnServer = count;
        if (count < 0) {
            statusText_ = platform::LoadStr(sGettingNumbersFailed);
            ShowErrorStatus();
            results_.errors += 1;
            return false;
        }
        statusText_ = platform::FmtLoadStr(sMessagesInAccount, {count});
        ShowStatus();
        sizes_.clear();
        haveSizes_ = false;
        window_.clear();
        nextPlanned_ = count;
        if (count > 0) {
            RetrieveUidlList(count);
            try {
                // One listing for every size; a server that refuses it is asked message by message.
                haveSizes_ = pop3_->GetSizeList(sizes_);
                // Only a server that offers it is sent retrievals ahead.
                pop3_->ReadCapabilities();
            } catch (...) {
                // The walk meets a connection that is gone; a refused CAPA
                // leaves the exchange one command at a time.
            }
        }
        walkUidls_.clear();
        for (int n = count; n >= 1; --n) {
            if (CancelTest()) return false;
            FillWindow(n);
            ProcessMessage(n);
            if (!pop3_->Connected()) {
                // The connection is lost (the client closes it after a transport
                // failure): the messages still to come cannot be reached.
                if (CancelTest()) return false;
                if (n > 1) {
                    ShowLine(platform::FmtLoadStr(sConnectionLost, {n - 1}), true);
                    results_.errors += 1;
                }
                return false;
            }
        }
    }
    SettleKillsAhead(true);
    MarkUnmetKills();
    if (results_.IsCanceled()) return false;
    if (request_.HasSendComplaintMessages()) {
        SendQueuedComplaints();
        if (results_.IsCanceled()) return false;
    }
    if (request_.HasForwardMessages()) {
        SendQueuedForwards();
        if (results_.IsCanceled()) return false;
    }
    return true;
}

void TCheckAccount::ProcessMessage(int n) {
    SettleKillsAhead(false);
    std::string uidl = GetMessageUidl(n);
    if (uidl.empty()) {
        ShowLine(platform::FmtLoadStr(sUidlFailed, {n}), true);
        results_.errors += 1;
        return;
    }
    if (!walkUidls_.insert(uidl).second) {
        // Taken for the message met first, this one would be passed over for good.
        ShowLine(platform::FmtLoadStr(sDuplicateUidl, {n}), true);
        results_.errors += 1;
        return;
    }
    int32_t uidlPosition = uidlIndex_.Find(uidl);
    int32_t position = -1;
    uint16_t mask = 0;
    int action = request_.FindKillMessage(uidl, position, mask);
    uint8_t killAction = action < 0 ? faNone : static_cast<uint8_t>(action);
    currentInboxIndex_ = position;
    if (killAction != faNone || request_.clearInbox) {
        ListedKill(n, uidl, uidlPosition, killAction, mask);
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

bool TCheckAccount::DeleteOnServer(int n) {
    try {
        return pop3_->DeleteMessage(n);
    } catch (...) {
        // A failed transport closed the session; the caller reports the
        // message, and the walk stops at the lost connection.
        return false;
    }
}

void TCheckAccount::ListedKill(int n, const std::string& uidl, int32_t uidlPosition, uint8_t killAction,
                               uint16_t mask) {
    ShowLine(platform::FmtLoadStr(sKilling, {n}), false);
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
    if (kill.uidlPosition >= 0) {
        if (currentInboxIndex_ < 0) currentInboxIndex_ = inbox_->FindByUidl(kill.uidl);
        kill.inboxIndex = currentInboxIndex_;
    }
    const bool mail = kill.inboxIndex >= 0 && (action == faKillAfterComplaining || action == faKillAfterErrorMessage);
    sessionKills_.push_back(std::move(kill));
    if (mail) MailAboutStoredKill(action, mask);
}

void TCheckAccount::KillJudged(TFilterKill kill) {
    // A copy of a message to be killed is stored before the DELE, in the
    // inbox as spam: it moves to the killed folder once the server has
    // committed the deletion, and a copy that cannot be stored keeps the
    // message on the server.
    if (kill.keepCopy) {
        record_.SetStatus(MessageStatusInbox);
        if (!StoreRecord(kill.number, kill.uidl, kill.retrieveAgain, kill.oldIndex, kill.storedAt)) return;
    }
    ShowLine(platform::FmtLoadStr(sKilling, {kill.number}), false);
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
        if (kill.verdict == faKillAfterComplaining || kill.verdict == faKillAfterErrorMessage) {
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
    record_.kind = MessageKindSpam;
    if (!kill.retrieveAgain) {
        results_.spams += 1;
        results_.newMessages += 1;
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
    uidlFile_->DeleteAt(position);
    uidlFile_->Flush();
    uidlIndex_.Deleted(uidl, position);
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

bool TCheckAccount::Fetch(int n, uint8_t mode, int32_t lines, std::string& raw) {
    try {
        return pop3_->Retrieve(FetchCommand(n, mode, lines, record_.size), raw);
    } catch (...) {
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
        } catch (...) {
        }
    }
    ShowLine(platform::FmtLoadStr(sSizeFailed, {n}), true);
    results_.errors += 1;
    return -1;
}

std::string TCheckAccount::PlannedCommand(int n) const {
    // Only what the listings tell: a message whose UIDL must be asked for is not planned.
    auto it = uidlByNumber_.find(n);
    if (it == uidlByNumber_.end() || !haveSizes_) return std::string();
    const std::string& uidl = uidlList_[it->second].first;
    if (!IsValidUidl(uidl) || walkUidls_.count(uidl) != 0 || request_.clearInbox) return std::string();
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
    while (nextPlanned_ >= 1 && window_.size() < kWindowMessages && (window_.empty() || bytes < kWindowBytes)) {
        int m = nextPlanned_--;
        std::string command = PlannedCommand(m);
        if (command.empty()) continue;
        pop3_->Prefetch(command);
        int64_t size = std::max(0, sizes_[m]);
        window_.emplace_back(m, size);
        bytes += size;
    }
}

bool TCheckAccount::BuildRecord(const std::string& uidl) {
    const platform::TMailMessage& m = *incoming_;
    record_.downloadTime = platform::Now();
    record_.read = false;
    record_.priority = static_cast<uint8_t>(std::clamp(m.priority, 0, 4));
    record_.SetHeaderText(DecodedHeader(m.header));
    record_.messageDate = GetReceivedDate(record_.GetHeaderValue("Received"));
    if (record_.messageDate < Year1980) record_.messageDate = record_.downloadTime;
    record_.SetUidl(uidl);
    record_.chosenPart = 0;
    record_.textParts.clear();
    record_.attachments.clear();
    std::string stamp = DateStamp(record_.messageDate);
    for (auto it = m.parts.rbegin(); it != m.parts.rend(); ++it) {
        const platform::TMessagePart& part = *it;
        if (part.IsText()) {
            if (platform::Trim(part.body).empty()) continue;
            TTextPartInfo info;
            info.header = DecodedHeader(part.header);
            info.body = part.body;
            record_.AddPart(std::move(info));
            uint16_t count = static_cast<uint16_t>(record_.GetPartCount());
            if (record_.chosenPart == 0) {
                record_.chosenPart = count;
            } else {
                bool plain = platform::AnsiLowerCase(part.contentType).find("text/plain") != std::string::npos;
                bool html = settings_->htmlMarkers && settings_->htmlMarkers->IsHtmlFormat(part.body);
                if (plain && !html) record_.chosenPart = count;
            }
        } else {
            TAttachmentPartInfo info;
            info.header = DecodedHeader(part.header);
            // The folder may have gone (or never been made) since the check began.
            if (!platform::DirectoryExists(attachmentFolder_)) platform::ForceDirectories(attachmentFolder_);
            info.path = MakeUniqueFileName(attachmentFolder_, stamp);
            bool saved = !info.path.empty() && part.SaveToFile(info.path);
            if (!saved) {
                // A record must never point at a file that is not there.
                if (!info.path.empty()) platform::DeleteFile(info.path);
                DeleteSavedAttachments();
                return false;
            }
            record_.AddAttachment(std::move(info));
        }
    }
    if (record_.GetPartCount() == 0) {
        TTextPartInfo info;
        info.header.clear();
        info.body = m.body;
        record_.AddPart(std::move(info));
        record_.chosenPart = 1;
    }
    return true;
}

void TCheckAccount::DeleteSavedAttachments() {
    for (const auto& a : record_.attachments)
        if (!a.path.empty()) platform::DeleteFile(a.path);
}

uint8_t TCheckAccount::Judge(int32_t& filterId, std::string& reason, uint16_t& mask) {
    uint8_t verdict;
    try {
        verdict = filters_->FilterMessage(record_, lowerAddress_, filterId, reason, mask, settings_->categoryActive);
    } catch (...) {
        verdict = faNone;
        reason.clear();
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
    ShowLine(platform::FmtLoadStr(sRetrieving, {n}), false);
    // Every message starts from an empty record, so nothing of the previous one carries over.
    record_.Clear();
    incoming_->Clear();
    record_.size = static_cast<uint32_t>(MessageSize(n));
    if (!retrieveAgain) {
        mode = account_.General.RetrieveMode;
        lines = account_.General.TopLines;
    }
    {
        std::string raw;
        if (!Fetch(n, mode, lines, raw)) {
            ShowLine(platform::FmtLoadStr(sRetrievingFailed, {n}), true);
            results_.errors += 1;
            return false;
        }
        incoming_->Parse(raw);
    }  // the text goes before the record is built
    if (!BuildRecord(uidl)) {
        ShowLine(platform::FmtLoadStr(sAttachmentsFailed, {n}), true);
        results_.errors += 1;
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
    if ((verdict == faKillAfterComplaining || verdict == faKillAfterErrorMessage) && s.noComplaints) verdict = faKill;
    if (IsKillVerdict(verdict) && s.neverAutoKillMessage) verdict = faSpam;
    return verdict;
}

bool TCheckAccount::IsKillVerdict(uint8_t verdict) {
    return verdict == faKill || verdict == faKillAfterComplaining || verdict == faKillAfterErrorMessage;
}

void TCheckAccount::MarkByVerdict(uint8_t verdict, bool retrieveAgain) {
    auto count = [&](int32_t& counter) {
        if (!retrieveAgain) {
            counter += 1;
            results_.newMessages += 1;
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
        if (!retrieveAgain) results_.newMessages += 1;
        break;
    }
}

void TCheckAccount::JudgeAndStore(int n, const std::string& uidl, int32_t uidlPosition, bool retrieveAgain,
                                  uint8_t mode, int32_t lines, uint16_t mask) {
    if (!RetrieveMessage(n, uidl, retrieveAgain, mode, lines)) return;
    uint16_t recipients = mask;
    const uint8_t verdict = FinalVerdict(recipients);
    MarkByVerdict(verdict, retrieveAgain);
    const int32_t oldIndex = currentInboxIndex_;
    if (!IsKillVerdict(verdict)) {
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
    try {
        AddMessageToInbox();
    } catch (const std::exception& e) {
        ShowLine(e.what(), true);
        results_.errors += 1;
        DeleteSavedAttachments();
        return false;
    }
    storedAt = record_.Id;
    currentInboxIndex_ = storedAt;
    if (!retrieveAgain) {
        int32_t p = uidlFile_->AddUidl(uidl);
        uidlFile_->Flush();
        // Written back only now: a write that fails here fails the append too.
        if (uidlFile_->Stream.Failed()) p = -1;
        uidlFile_->Stream.Clear();
        if (p < 0) {
            // Without its UIDL the message would be stored again by the next
            // check: the record goes too, and the message stays on the server.
            ShowLine(platform::FmtLoadStr(sUidlStoreFailed, {n}), true);
            results_.errors += 1;
            RemoveOldInboxMessage();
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

// ---------------------------------------------------------------------------
// After the walk

void TCheckAccount::MarkUnmetKills() {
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

void TCheckAccount::SendQueuedComplaints() {
    bool useRelay = settings_->useSMTPRelayWhenComplains;
    PrepareSmtp(useRelay);
    if (!IsSmtpReady(useRelay)) return;
    std::vector<TSendComplaintMessagePara> entries = request_.complaintMessages;
    TComplaintsFile tmpl;
    for (const auto& entry : entries) {
        if (CancelTest()) return;
        tmpl.Clear();
        tmpl.FileName = entry.templatePath;
        tmpl.LoadFromFile();
        if (tmpl.Description.empty()) continue;
        currentInboxIndex_ = entry.inboxPosition;
        if (!ReadStoredRecord(currentInboxIndex_)) continue;
        if (SendComplaintMessage(entry.isError != 0, tmpl, useRelay, entry.recipient)) {
            messageFlag_ = entry.isError ? MessageKindErrorSent : MessageKindComplaintSent;
            UpdateMessageFlags();
        }
    }
}

void TCheckAccount::SendQueuedForwards() {
    std::vector<TForwardMessagePara> entries = request_.forwardMessages;
    for (const auto& entry : entries) {
        if (CancelTest()) return;
        bool useRelay = entry.useRelay != 0;
        PrepareSmtp(useRelay);
        if (!IsSmtpReady(useRelay)) continue;
        currentInboxIndex_ = entry.inboxPosition;
        if (!ReadStoredRecord(currentInboxIndex_)) continue;
        ForwardMessage(entry.to, entry.cc, useRelay, entry.asReport != 0, entry.withAttachments != 0);
    }
}

bool TCheckAccount::ReadStoredRecord(int32_t position) {
    try {
        TInboxUpdates::ReadState(*inbox_, position);
        record_.Clear();
        inbox_->ReadAt(record_, ReadEverything, position);
        if (inbox_->Stream.Failed()) throw EInboxPosition(position);
        return true;
    } catch (const std::exception& e) {
        inbox_->Stream.Clear();
        ShowLine(e.what(), true);
        results_.errors += 1;
        return false;
    }
}

void TCheckAccount::TakeSpamAddressesFromRecord() {
    spamAddresses_ = TSpamAddresses::OfRecord(record_);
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
            pop3_->ConnectAndLogin(TimeoutMs(account_));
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

void TCheckAccount::FreeConnections(bool quit) {
    if (connectionGuard_) return;
    connectionGuard_ = true;
    struct TGuardReset {
        bool& flag;
        ~TGuardReset() { flag = false; }
    } reset{connectionGuard_};

    // The POP3 session ends first: what its deletions did is settled while
    // the files are still open.
    if (pop3_) {
        bool committed = false;
        if (quit && pop3_->Connected())
            committed = pop3_->Disconnect();
        else
            pop3_->Close();
        SettleKillsAhead(true);
        SettleSessionKills(committed);
    }
    if (inbox_) {
        inbox_->Flush();
        inbox_.reset();
    }
    if (uidlFile_) {
        uidlFile_->Flush();
        uidlFile_.reset();
    }
    filters_.reset();
    if (smtp_) {
        if (quit && smtp_->Connected()) {
            try {
                smtp_->Disconnect();
            } catch (...) {
            }
        }
        smtp_.reset();
    }
    relay_.reset();
    incoming_.reset();
    pop3_.reset();
    socks_.reset();
    receivedLists_ = false;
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
        } catch (...) {
            // One kill that cannot be written down does not keep the others from it.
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
    ShowLine(platform::FmtLoadStr(sKillingFailed, {kill.number}), true);
    results_.errors += 1;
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

// ---------------------------------------------------------------------------
// Synchronized calls

void TCheckAccount::ShowLine(const std::string& text, bool error) {
    statusText_ = text;
    if (error)
        ShowErrorStatus();
    else
        ShowStatus();
}

void TCheckAccount::ReportFailureCause(std::exception_ptr failure) {
    const TFailureCause cause = DescribeFailure(failure, account_.IncomingPassword);
    std::vector<std::string> lines{platform::FmtLoadStr(sFailureCause, {cause.own})};
    if (!cause.server.empty()) lines.push_back(platform::FmtLoadStr(sServerReply, {cause.server}));
    const bool toFile = settings_->troubleShootingLogToFile;
    const int32_t id = accountId_;
    const std::string& name = account_.AccountName;
    try {
        Synchronize([&] {
            if (auto* w = MainWindow())
                for (const auto& line : lines) w->AddAccountLog(id, line, TLogColour::clBlue);
            if (!toFile) return;
            TTroubleShootingLog log;
            for (const auto& line : lines) log.WriteText(name + ": " + line, true, false);
        });
    } catch (const std::exception& e) {
        // The log file cannot be opened, or the main thread is gone: the
        // summary line still tells of the failure.
        std::fprintf(stderr, "%s\n", e.what());
    }
}

// A log line does not hold the check up: it reaches the window in turn
// with the stored records, without the worker waiting for it.
void TCheckAccount::ShowStatus() {
    Post([text = statusText_, id = accountId_] {
        if (auto* w = MainWindow()) w->AddAccountLog(id, text, TLogColour::clBlue);
    });
}

void TCheckAccount::ShowErrorStatus() {
    Post([text = statusText_, id = accountId_] {
        if (auto* w = MainWindow()) w->AddAccountLog(id, text, TLogColour::clRed);
    });
}

void TCheckAccount::AddLog(const std::string& text) {
    if (auto* w = MainWindow()) w->AddLog(text, TLogColour::clBlue);
}

void TCheckAccount::AddErrorLog(const std::string& text) {
    if (auto* w = MainWindow()) w->AddLog(text, TLogColour::clRed);
}

void TCheckAccount::AddMessageToInbox() {
    Synchronize([this] {
        if (auto* w = MainWindow())
            w->AddNewMessage(accountId_, *inbox_, record_);
        else
            TInboxUpdates::AddNewMessage(*inbox_, record_);
    });
}

// The three callbacks on a stored record report a position that holds no
// record (a stale request) as a failed step and let the check go on.
void TCheckAccount::SynchronizeRecordStep(const std::function<void()>& step) {
    try {
        Synchronize(step);
    } catch (const EInboxPosition& e) {
        ShowLine(e.what(), true);
        results_.errors += 1;
    }
}

void TCheckAccount::MessageKilledOnServer() {
    SynchronizeRecordStep([this] {
        if (auto* w = MainWindow())
            w->MessageKilledOnServer(accountId_, *inbox_, currentInboxIndex_);
        else
            TInboxUpdates::MessageKilledOnServer(*inbox_, currentInboxIndex_);
    });
}

void TCheckAccount::RemoveOldInboxMessage() {
    SynchronizeRecordStep([this] {
        if (auto* w = MainWindow())
            w->RemoveInboxMessage(accountId_, *inbox_, currentInboxIndex_);
        else
            TInboxUpdates::RemoveInboxMessage(*inbox_, currentInboxIndex_);
    });
}

void TCheckAccount::UpdateMessageFlags() {
    SynchronizeRecordStep([this] {
        if (auto* w = MainWindow())
            w->SetMessageFlag(accountId_, *inbox_, currentInboxIndex_, messageFlag_);
        else
            TInboxUpdates::SetMessageFlag(*inbox_, currentInboxIndex_, messageFlag_);
    });
}

}  // namespace checking
