// Log-on and listings, and the main phase: the walk over the mailbox from
// the highest number down, then the listed kills it did not meet and the
// queued mail. Why a connect or a log-on failed goes to the account's log.
#include "checking/CheckAccount.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "checking/CheckTexts.h"
#include "checking/ExceptionText.h"
#include "checking/IdPOP3.h"
#include "checking/PasswordMask.h"
#include "netlib/BWKSMTPRelay.h"
#include "checking/Synchronize.h"
#include "platform/AsciiText.h"
#include "platform/IntParse.h"
#include "platform/NetError.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"
#include "records/Log.h"

using records::TTroubleShootingLog;

namespace checking {

namespace {

constexpr size_t MaxCauseBytes = 512;

// A text for the log: never a password, no line breaks or other control
// characters, and not longer than a line should be.
std::string LoggableText(std::string text, const std::vector<std::string>& passwords) {
    for (const auto& password : passwords) text = MaskPassword(std::move(text), password);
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

TFailureCause DescribeFailure(std::exception_ptr failure, const std::vector<std::string>& password) {
    TFailureCause cause;
    try {
        std::rethrow_exception(failure);
    } catch (const netlib::ECannotSendMessage& e) {
        // The relay's own words say only that it failed; the last exchanger's say why.
        if (e.Cause()) return DescribeFailure(e.Cause(), password);
        cause.own = LoggableText(e.what(), password);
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

int TCheckAccount::ServerTimeoutMs() const {
    int64_t ms = static_cast<int64_t>(account_.General.ServerTimeout) * 1000;
    if (ms <= 0 || ms > 3600000) return 0;  // the connection's default
    return static_cast<int>(ms);
}

void TCheckAccount::SetPop3Properties() {
    pop3_->ReadTimeoutMs = ServerTimeoutMs();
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
    if (!lines.empty()) uidlByNumber_.assign(static_cast<size_t>(messageCount) + 1, kNoListedUidl);
    for (const auto& line : lines) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            uidlList_.emplace_back(line, 0);
        } else {
            uidlList_.emplace_back(line.substr(blank + 1),
                                   platform::ParseIntStrict<int>(std::string_view(line).substr(0, blank)).value_or(0));
        }
        // The walk asks for 1..count only; the first line of a number wins.
        const int number = uidlList_.back().second;
        if (number >= 1 && number <= messageCount && uidlByNumber_[static_cast<size_t>(number)] == kNoListedUidl)
            uidlByNumber_[static_cast<size_t>(number)] = uidlList_.size() - 1;
    }
}

bool TCheckAccount::WalkNeedsSizes() const {
    if (uidlByNumber_.empty() || request_.HasRetrieveMessages()) return true;
    return std::any_of(uidlList_.begin(), uidlList_.end(),
                       [this](const auto& listed) { return uidlIndex_.Find(listed.first) < 0; });
}

std::string TCheckAccount::GetMessageUidl(int n) {
    std::string uidl;
    const size_t listed = ListedUidl(n);
    if (listed != kNoListedUidl) {
        uidl = uidlList_[listed].first;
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

bool TCheckAccount::MainPhase() {
    if (checkMail_) {
        SetPop3Properties();
        statusText_ = platform::FmtLoadStr(sConnecting, {account_.AccountName});
        ShowStatus();
        try {
            pop3_->ConnectOnly(ServerTimeoutMs());
        } catch (...) {
            // A stop during the connect ends it with an error: it is still a stop.
            if (!CancelTest()) {
                results_.SetConnectFailed(true);
                connectCause_ = ReportFailureCause(std::current_exception());
            }
            return false;
        }
        if (CancelTest()) return false;
        statusText_ = platform::LoadStr(sLoggingOn);
        ShowStatus();
        try {
            pop3_->Login(true);
        } catch (...) {
            if (!CancelTest()) {
                results_.SetLogOnFailed(true);
                logOnRefusal_ = LogOnRefusalText(std::current_exception());
                ReportFailureCause(std::current_exception());
            }
            return false;
        }
        WaitForIndex();
        if (CancelTest()) return false;
        statusText_ = platform::LoadStr(sGettingNumbers);
        ShowStatus();
        try {
            // Only a server that offers it is sent commands ahead: first STAT
            // and UIDL, later the retrievals and DELEs. One that offered it
            // before the log-on has STAT and UIDL on their way already; any
            // other is asked again, now that the user is known.
            if (!pop3_->Pipelining() && pop3_->ReadCapabilities()) pop3_->SendListingsAhead();
        } catch (const std::exception&) {
            // STAT meets a connection that is gone and reports it; a refused
            // CAPA leaves the exchange one command at a time.
        }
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
        statusText_ = platform::FmtLoadCountStr(count, sMessagesInAccountOne, sMessagesInAccount, {count});
        ShowStatus();
        sizes_.clear();
        haveSizes_ = false;
        window_.clear();
        nextPlanned_ = count;
        if (count > 0) {
            RetrieveUidlList(count);
            try {
                // One listing for every size, asked for only when a message
                // may be retrieved: a re-check that finds nothing new spares
                // the server the listing. A server that refuses it is asked
                // message by message.
                if (WalkNeedsSizes()) haveSizes_ = pop3_->GetSizeList(sizes_);
            } catch (const std::exception&) {
                // Without the listing each message is asked for its size; a
                // connection that is gone is met and reported by the walk.
            }
        }
        walkUidls_.Clear();
        // As many as the listing holds (never what STAT alone claims).
        walkUidls_.Reserve(uidlList_.size());
        walkComplete_ = true;
        // After a store failed for lack of room, no message is fetched
        // without room for it.
        spaceGate_ = NoRoomMet().load();
        for (int n = count; n >= 1; --n) {
            if (CancelTest()) return false;
            FillWindow(n);
            ProcessMessage(n);
            if (!pop3_->WalkCanGoOn()) {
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
        if (walkComplete_) MarkGonePendingKills();
    }
    WaitForIndex();
    SendCopiesAhead(true);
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

int TCheckAccount::LogOnRefusalText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const platform::EProtocolError& e) {
        if (e.ReplyCode() == 0) return std::string(e.what()) == kNoApopTimestamp ? sLogOnNoApop : sLogOnFailed;
        // A response code opens the reply's text (RFC 2449, RFC 3206).
        const std::string text = platform::Trim(e.what());
        static const std::pair<const char*, int> codes[] = {{"[LOGIN-DELAY]", sLogOnDelay},
                                                            {"[IN-USE]", sLogOnInUse},
                                                            {"[SYS/TEMP]", sLogOnSysTemp},
                                                            {"[SYS/PERM]", sLogOnSysPerm},
                                                            {"[AUTH]", sLogOnAuth}};
        for (const auto& [code, id] : codes) {
            const std::string_view c(code);
            if (text.size() >= c.size() && platform::SameText(text.substr(0, c.size()), std::string(c))) return id;
        }
        return sLogOnFailed;
    } catch (const platform::EConnectionClosed&) {
        return sLogOnClosed;
    } catch (...) {
        return sLogOnFailed;
    }
}

std::string TCheckAccount::ReportFailureCause(std::exception_ptr failure) {
    const TFailureCause cause =
        DescribeFailure(failure, {account_.IncomingPassword, account_.OutgoingPassword, settings_->mailProxyPassword});
    std::vector<std::string> lines{platform::FmtLoadStr(sFailureCause, {cause.own})};
    if (!cause.server.empty()) lines.push_back(platform::FmtLoadStr(sServerReply, {cause.server}));
    const bool toFile = settings_->troubleShootingLogToFile;
    const int32_t id = accountId_;
    const std::string& name = account_.AccountName;
    try {
        Synchronize([&] {
            if (auto* w = LogServices())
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
    return lines.front();
}

}  // namespace checking
