#include "checking/IdPOP3.h"

#include "checking/CheckSteps.h"

#include <QCryptographicHash>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/IntParse.h"

namespace checking {

using platform::EProtocolError;
using platform::ENetError;

namespace {

// The text before and after the first blank.
std::pair<std::string, std::string> SplitAtBlank(const std::string& text) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return {text, std::string()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

bool HasLineBreak(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

}  // namespace

bool IsValidUidl(std::string_view uidl) {
    if (uidl.empty() || uidl.size() > 70) return false;
    for (unsigned char c : uidl)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

std::string ApopTimestamp(const std::string& greeting) {
    size_t open = greeting.find('<');
    if (open == std::string::npos) return std::string();
    size_t close = greeting.find('>', open);
    if (close == std::string::npos) return std::string();
    return greeting.substr(open, close - open + 1);
}

std::string ApopDigest(const std::string& timestamp, const std::string& password) {
    QByteArray data = QByteArray::fromStdString(timestamp + password);
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toStdString();
}

TIdPOP3::TIdPOP3() { Port = 110; }

int TIdPOP3::ReadReply() {
    reply_ = platform::TReply{};
    std::string line;
    try {
        line = ReadLn();
    } catch (const ENetError&) {
        Close();  // a half-read reply leaves the session out of step
        throw;
    }
    auto [token, text] = SplitAtBlank(line);
    if (platform::SameText(token, "+ok"))
        reply_.Code = OK;
    else if (platform::SameText(token, "-err"))
        reply_.Code = ERR;
    else
        throw EProtocolError(0, "Unrecognized POP3 Response Header:\n\"" + line + "\"");
    reply_.Status = token;
    reply_.Text.push_back(text);
    return reply_.Code;
}

void TIdPOP3::CloseAfterFailure(bool transportFailed) {
    if (transportFailed)
        Close();
    else
        Disconnect();
}

void TIdPOP3::ConnectOnly(int timeoutMs) {
    greeting_.clear();
    deletedInSession_ = 0;
    pipelining_ = false;
    pending_.clear();
    ClearReady();
    lostAhead_ = false;
    deleteAnswers_.clear();
    answersRead_ = 0;
    reached_ = 0;
    listingsAhead_.clear();
    try {
        Connect(Host, Port, timeoutMs);
        ReadReply();
        CheckReply({OK});
        greeting_ = reply_.Text.empty() ? std::string() : reply_.Text[0];
    } catch (const EProtocolError&) {
        CloseAfterFailure(false);
        throw;
    } catch (...) {
        CloseAfterFailure(true);
        throw;
    }
}

void TIdPOP3::DoLogin(bool withListings) {
    if (HasLineBreak(Username) || HasLineBreak(Password))
        throw EProtocolError(0, "The user name or the password holds a line break.");
    std::vector<std::string> logOn;
    if (APOP) {
        std::string timestamp = ApopTimestamp(greeting_);
        if (timestamp.empty()) throw EProtocolError(0, kNoApopTimestamp);
        logOn.push_back("APOP " + Username + " " + ApopDigest(timestamp, Password));
    } else {
        logOn.push_back("USER " + Username);
        logOn.push_back("PASS " + Password);
    }
    if (withListings) {
        // CAPA is allowed before the log-on. A server that offers PIPELINING
        // there gets the log-on, STAT and UIDL in one write: the listings
        // are on their way while the log-on is answered.
        try {
            ReadCapabilities();
        } catch (const EProtocolError&) {
            pipelining_ = false;  // an answer we cannot read offers nothing
        }
    }
    if (!withListings || !pipelining_) {
        for (const auto& command : logOn) SendCmd(command, {OK});
        return;
    }
    std::string lines;
    for (const auto& command : logOn) lines += command + "\r\n";
    lines += "STAT\r\nUIDL\r\n";
    Write(lines);
    // Answers are read in the order sent; a refused log-on leaves those
    // behind it to Disconnect, which reads them before QUIT.
    for (const auto& command : logOn) listingsAhead_.push_back(command.substr(0, 4));
    listingsAhead_.insert(listingsAhead_.end(), {"STAT", "UIDL"});
    for (size_t i = 0; i < logOn.size(); ++i) {
        listingsAhead_.pop_front();
        SendCmd(std::string(), {OK});
    }
}

void TIdPOP3::Login(bool withListings) {
    try {
        DoLogin(withListings);
    } catch (const EProtocolError&) {
        CloseAfterFailure(false);
        throw;
    } catch (...) {
        CloseAfterFailure(true);
        throw;
    }
}

void TIdPOP3::ConnectAndLogin(int timeoutMs) {
    ConnectOnly(timeoutMs);
    Login();
}

bool TIdPOP3::ReadCapabilities() {
    SettlePending();
    pipelining_ = false;
    if (SendCmd("CAPA") != OK) return false;
    std::vector<std::string> lines;
    ReadMultiLine(MaxListingSize, [&] { Capture(lines, true); });
    for (const auto& line : lines)
        if (platform::SameText(SplitAtBlank(line).first, "pipelining")) pipelining_ = true;
    return true;
}

int TIdPOP3::GetMessageCount() {
    Ask("STAT", {OK});
    const std::string text = reply_.Text.empty() ? std::string() : reply_.Text[0];
    if (text.empty()) return 0;
    size_t blank = text.find(' ');
    std::string count = blank == std::string::npos ? std::string() : text.substr(0, blank);
    auto value = platform::ParseIntStrict<int>(count, 0);
    if (!value) throw EConvertError("'" + count + "' is not a valid integer value");
    return *value;
}

template <class Read>
void TIdPOP3::ReadMultiLine(size_t limit, Read&& read) {
    const size_t saved = MaxCaptureBytes;
    MaxCaptureBytes = limit;
    try {
        read();
    } catch (...) {
        MaxCaptureBytes = saved;
        Close();  // the rest of the answer would be read as the next reply
        throw;
    }
    MaxCaptureBytes = saved;
}

bool TIdPOP3::GetUidlList(std::vector<std::string>& list) {
    if (Ask("UIDL") != OK) return false;
    std::vector<std::string> lines;
    ReadMultiLine(MaxListingSize, [&] { Capture(lines, true); });
    list.insert(list.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    return true;
}

bool TIdPOP3::GetUidlList(std::vector<std::string>& list, int messageCount) {
    std::vector<std::string> lines;
    if (!GetUidlList(lines)) return false;
    if (messageCount < 0 || lines.size() != static_cast<size_t>(messageCount)) return false;
    std::vector<bool> seen(static_cast<size_t>(messageCount) + 1, false);
    for (const auto& line : lines) {
        const std::string_view text(line);
        const size_t blank = text.find(' ');
        const std::string_view number = text.substr(0, blank);
        const std::string_view uidl = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        auto n = platform::ParseIntStrict<int>(number, 1, messageCount);
        if (!n || seen[static_cast<size_t>(*n)] || !IsValidUidl(uidl)) return false;
        seen[static_cast<size_t>(*n)] = true;
    }
    list.insert(list.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    return true;
}

void TIdPOP3::GetMessageUidl(int number, std::string& uidl) {
    uidl.clear();
    SettlePending();
    if (SendCmd("UIDL " + std::to_string(number)) != OK) return;
    if (reply_.Text.empty()) return;
    auto [first, rest] = SplitAtBlank(reply_.Text[0]);
    uidl = reply_.Text[0].find(' ') == std::string::npos ? first : rest;
}

int TIdPOP3::GetMessageSize(int number) {
    SettlePending();
    SendCmd("LIST " + std::to_string(number), {OK});
    const std::string text = reply_.Text.empty() ? std::string() : reply_.Text[0];
    if (text.empty()) return -1;
    auto [first, rest] = SplitAtBlank(text);
    std::string size = text.find(' ') == std::string::npos ? first : rest;
    // Only the size itself: some servers add more words after it.
    size = SplitAtBlank(size).first;
    return platform::ParseIntStrict<int>(size, 0).value_or(-1);
}

bool TIdPOP3::GetSizeList(std::unordered_map<int, int>& sizes) {
    if (Ask("LIST") != OK) return false;
    std::vector<std::string> lines;
    ReadMultiLine(MaxListingSize, [&] { Capture(lines, true); });
    for (const auto& line : lines) {
        auto [number, rest] = SplitAtBlank(line);
        const auto n = platform::ParseIntStrict<int>(number, 1);
        const auto size = platform::ParseIntStrict<int>(SplitAtBlank(rest).first, 0);
        if (n && size) sizes.emplace(*n, *size);
    }
    return true;
}

std::string TIdPOP3::RetrCommand(int number) { return "RETR " + std::to_string(number); }

std::string TIdPOP3::TopCommand(int number, int lines) {
    return "TOP " + std::to_string(number) + " " + std::to_string(lines);
}

void TIdPOP3::Prefetch(const std::string& command) { Prefetch(std::vector<std::string>{command}); }

void TIdPOP3::Prefetch(const std::vector<std::string>& commands, const std::vector<bool>& mayReadAhead) {
    if (!pipelining_ || !Connected() || commands.empty()) return;
    std::string lines;
    for (const auto& command : commands) lines += command + "\r\n";
    try {
        DropListingsAhead();
        Write(lines);
    } catch (...) {
        // The retrievals themselves meet the broken connection.
        return;
    }
    pending_.insert(pending_.end(), commands.begin(), commands.end());
    for (size_t i = 0; i < commands.size() && i < mayReadAhead.size(); ++i)
        if (mayReadAhead[i]) readAhead_.insert(commands[i]);
}

void TIdPOP3::ClearReady() {
    ready_.clear();
    readAhead_.clear();
    parsed_.DropAll();
}

namespace {

constexpr std::string_view DeleteVerb = "DELE ";

bool IsDeleteCommand(const std::string& command) { return command.compare(0, DeleteVerb.size(), DeleteVerb) == 0; }

int DeleteNumber(const std::string& command) {
    return platform::ParseIntStrict<int>(std::string_view(command).substr(DeleteVerb.size())).value_or(0);
}

}  // namespace

void TIdPOP3::ReadOnePending() {
    std::string command = std::move(pending_.front());
    pending_.pop_front();
    readAhead_.erase(command);
    const bool isDelete = IsDeleteCommand(command);
    TPrefetched answer;
    answer.index = ++answersRead_;
    try {
        answer.ok = isDelete ? ReadReply() == OK : ReadRetrieval(answer.text);
    } catch (const EProtocolError&) {
        // An answer that is no answer leaves the rest of the window out of step.
        answer.error = std::current_exception();
        Close();
    } catch (...) {
        answer.error = std::current_exception();
        // A retrieval's failed read closed the connection; a DELE's may not have.
        if (isDelete) Close();
    }
    const bool failed = static_cast<bool>(answer.error);
    if (isDelete) {
        CheckStepReached(TCheckStep::DeleAnswered);
        deleteAnswers_.push_back({{DeleteNumber(command), answer.ok}, answer.index});
    } else {
        answer.command = std::move(command);
        ready_.push_back(std::move(answer));
    }
    if (failed) DropPending(answer.index);
}

void TIdPOP3::DropPending(uint64_t index) {
    // The connection is closed: nothing more comes, which the walk learns
    // with the failed answer.
    for (const auto& command : pending_)
        if (IsDeleteCommand(command)) deleteAnswers_.push_back({{DeleteNumber(command), false}, index});
    pending_.clear();
}

void TIdPOP3::Reached(uint64_t index) { reached_ = std::max(reached_, index); }

void TIdPOP3::LostAhead() {
    lostAhead_ = true;
    lostAt_ = answersRead_;
}

void TIdPOP3::SendListingsAhead() {
    if (!pipelining_ || !Connected()) return;
    SettlePending();
    Write("STAT\r\nUIDL\r\n");
    listingsAhead_.insert(listingsAhead_.end(), {"STAT", "UIDL"});
}

int TIdPOP3::Ask(const std::string& command, std::initializer_list<int> allowed) {
    if (!listingsAhead_.empty() && listingsAhead_.front() == command) {
        listingsAhead_.pop_front();
        return SendCmd(std::string(), allowed);  // sent already: only its answer is read
    }
    SettlePending();
    return SendCmd(command, allowed);
}

void TIdPOP3::DropListingsAhead() {
    while (!listingsAhead_.empty()) {
        const std::string command = std::move(listingsAhead_.front());
        listingsAhead_.pop_front();
        if (!Connected()) continue;
        // An answer nobody asked for is read and let go, so that the next
        // answer is the next command's.
        try {
            if (SendCmd(std::string()) == OK && command == "UIDL") {
                std::vector<std::string> lines;
                ReadMultiLine(MaxListingSize, [&] { Capture(lines, true); });
            }
        } catch (...) {
            listingsAhead_.clear();
            Close();
            throw;
        }
    }
}

void TIdPOP3::SettlePending() {
    lostAhead_ = false;
    DropListingsAhead();
    while (!pending_.empty()) ReadOnePending();
    Reached(answersRead_);
}

bool TIdPOP3::Retrieve(const std::string& command, std::string& message) {
    message.clear();
    while (!ready_.empty() || !pending_.empty()) {
        if (ready_.empty()) {
            // The oldest answer may be a DELE's: it goes elsewhere.
            ReadOnePending();
            Reached(answersRead_);
            continue;
        }
        TPrefetched answer = std::move(ready_.front());
        ready_.pop_front();
        Reached(answer.index);
        if (answer.parsing) {
            // Read early for RetrieveParsed: its text is no longer here.
            parsed_.DropOldest();
            continue;
        }
        if (answer.command != command) continue;
        if (answer.error) {
            lostAhead_ = false;
            std::rethrow_exception(answer.error);
        }
        message.swap(answer.text);
        return answer.ok;
    }
    lostAhead_ = false;
    Reached(answersRead_);
    DropListingsAhead();
    WriteLn(command);
    return ReadRetrieval(message);
}

void TIdPOP3::ReadAhead() {
    // The one asked for (when read early) and up to 31 behind it, so that
    // the parsing threads have the next ones while the caller judges this
    // one, and a long message is parsed well before its turn rather than
    // while the caller waits for it; and while the texts read ahead are no
    // more than this (a server may send far more than it listed: no more
    // than one such text is read early).
    constexpr size_t kParsedAhead = 32;
    constexpr size_t kAheadBytes = 16 * 1024 * 1024;
    auto aheadBytes = [this] {
        size_t bytes = 0;
        for (const auto& answer : ready_)
            if (answer.parsing) bytes += answer.length;
        return bytes;
    };
    while (parsed_.Outstanding() < kParsedAhead && !pending_.empty() && aheadBytes() < kAheadBytes) {
        if (IsDeleteCommand(pending_.front())) {
            // A DELE's answer goes to deleteAnswers_; the retrievals behind it come next.
            ReadOnePending();
            if (!Connected()) LostAhead();
            continue;
        }
        if (readAhead_.count(pending_.front()) == 0) return;
        ReadOnePending();
        if (!Connected()) LostAhead();
        TPrefetched& answer = ready_.back();
        if (answer.error || !answer.ok) return;
        answer.length = answer.text.size();
        parsed_.Submit(std::move(answer.text));
        answer.text.clear();
        answer.parsing = true;
    }
}

bool TIdPOP3::RetrieveParsed(const std::string& command, platform::TMailMessage& message,
                             TPreparedMessage& prepared, std::exception_ptr& parseFailure) {
    prepared = {};
    {
        platform::TMailMessage spent;
        std::swap(spent, message);
        parsed_.Discard(std::move(spent));
    }
    parseFailure = nullptr;
    while (!ready_.empty() && ready_.front().command != command) {
        if (ready_.front().parsing) parsed_.DropOldest();
        Reached(ready_.front().index);
        ready_.pop_front();
    }
    if (!ready_.empty() && ready_.front().parsing) {
        Reached(ready_.front().index);
        ready_.pop_front();
        ReadAhead();
        try {
            parsed_.TakeOldest(message, prepared);
        } catch (...) {
            parseFailure = std::current_exception();
        }
        return true;
    }
    std::string text;
    if (!Retrieve(command, text)) return false;
    // The next ones are parsed beside this one.
    ReadAhead();
    try {
        message.Parse(text);
    } catch (...) {
        parseFailure = std::current_exception();
    }
    return true;
}

bool TIdPOP3::ReadRetrieval(std::string& message) {
    message.clear();
    if (ReadReply() != OK) return false;
    // Straight into the one text: a large message is held once, not as lines and text.
    try {
        ReadMultiLine(MaxMessageSize, [&] { CaptureText(message, false); });
    } catch (...) {
        std::string().swap(message);
        throw;
    }
    return true;
}

bool TIdPOP3::Retrieve(const std::string& command, platform::TMailMessage& message) {
    message.Clear();
    std::string text;
    if (!Retrieve(command, text)) return false;
    try {
        message.Parse(text);
    } catch (const std::exception&) {
        // A message that cannot be decoded keeps what was read of it.
    }
    return true;
}

bool TIdPOP3::RetrieveMessage(int number, platform::TMailMessage& message) {
    return Retrieve(RetrCommand(number), message);
}

bool TIdPOP3::RetrieveTop(int number, int lines, platform::TMailMessage& message) {
    return Retrieve(TopCommand(number, lines), message);
}

bool TIdPOP3::RetrieveMessage(int number, std::string& message) { return Retrieve(RetrCommand(number), message); }

bool TIdPOP3::RetrieveTop(int number, int lines, std::string& message) {
    return Retrieve(TopCommand(number, lines), message);
}

bool TIdPOP3::DeleteMessage(int number) {
    SettlePending();
    // Counted once sent: a DELE whose answer is lost may still be carried
    // out by the QUIT.
    ++deletedInSession_;
    SendCmd(std::string(DeleteVerb) + std::to_string(number), {OK});
    CheckStepReached(TCheckStep::DeleAnswered);
    return true;
}

bool TIdPOP3::DeleteAhead(int number) {
    if (!pipelining_) return false;
    if (!Connected()) {
        // Answered as not deleted, in turn with the DELEs before it (lost
        // while answers were read ahead: once the walk meets the loss).
        deleteAnswers_.push_back({{number, false}, lostAhead_ ? lostAt_ : 0});
        return true;
    }
    const std::string command = std::string(DeleteVerb) + std::to_string(number);
    try {
        DropListingsAhead();
        // Counted once sent, whatever its answer turns out to be.
        ++deletedInSession_;
        WriteLn(command);
        CheckStepReached(TCheckStep::DeleWritten);
    } catch (...) {
        // The connection is gone: neither this DELE nor those before it will be answered.
        Close();
        DropPending(0);
        deleteAnswers_.push_back({{number, false}, 0});
        return true;
    }
    pending_.push_back(command);
    return true;
}

std::vector<TIdPOP3::TDeleteAnswer> TIdPOP3::TakeDeleteAnswers() {
    std::vector<TDeleteAnswer> answers;
    while (!deleteAnswers_.empty() && deleteAnswers_.front().second <= reached_) {
        answers.push_back(deleteAnswers_.front().first);
        deleteAnswers_.pop_front();
    }
    return answers;
}

bool TIdPOP3::Disconnect() {
    bool acknowledged = false;
    if (Connected()) {
        try {
            // The answers still on their way come before QUIT's.
            SettlePending();
            ClearReady();
            WriteLn("QUIT");
            CheckStepReached(TCheckStep::QuitSent);
            acknowledged = ReadReply() == OK;
        } catch (...) {
            acknowledged = false;
        }
    }
    Close();
    return acknowledged;
}

}  // namespace checking
