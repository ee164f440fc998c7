/*
 * Each inbox change goes to TInboxUpdates first, then to the account's counters, and last its name
 * is added to callbacks, so a change that throws leaves no count and no name. Log lines of both
 * kinds share one list under lock_ and are told apart by account id, -1 standing for All Accounts.
 * The counters, callbacks and prompt lines have no lock, so a test must not read them while a
 * check on another thread may still be calling in.
 */
#include "MainWindowDouble.h"

#include <stdexcept>

#include "filtering/InboxFile.h"

using filtering::MessageStatusKilled;
using filtering::TInboxFile;
using filtering::TMessageRecord;

namespace testsupport {

using checking::TInboxUpdates;

MainWindowDouble::MainWindowDouble() { checking::SetWindowServices(Roles()); }
// Empty roles replace the pointers to this object, which would dangle once it is gone.
MainWindowDouble::~MainWindowDouble() { checking::SetWindowServices({}); }

void MainWindowDouble::AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record) {
    TInboxUpdates::AddNewMessage(inbox, record);
    counters[accountId].Added(record.GetStatus());
    callbacks.push_back("add");
}

bool MainWindowDouble::AddNewMessages(int32_t accountId, TInboxFile& inbox, const std::vector<TMessageRecord*>& records) {
    rowsOffered.push_back(records.size());
    // A refused batch leaves counters and callbacks as they were; an accepted one of three records
    // adds three "add" entries, just as three single calls would.
    if (!TInboxUpdates::AddNewMessages(inbox, records)) return false;
    for (TMessageRecord* record : records) {
        counters[accountId].Added(record->GetStatus());
        callbacks.push_back("add");
    }
    return true;
}

void MainWindowDouble::MessageKilledOnServer(int32_t accountId, TInboxFile& inbox, int32_t position) {
    // The counters need the status from before the change to take the message out of the right
    // folder.
    auto old = TInboxUpdates::MessageKilledOnServer(inbox, position);
    counters[accountId].Moved(old, MessageStatusKilled);
    callbacks.push_back("killed");
}

void MainWindowDouble::RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position) {
    auto old = TInboxUpdates::RemoveInboxMessage(inbox, position);
    counters[accountId].Removed(old);
    callbacks.push_back("remove");
}

void MainWindowDouble::SetMessageFlag(int32_t /*accountId*/, TInboxFile& inbox, int32_t position, uint8_t flag) {
    TInboxUpdates::SetMessageFlag(inbox, position, flag);
    callbacks.push_back("flag");
}

void MainWindowDouble::AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) {
    std::lock_guard<std::mutex> g(lock_);
    // The empty check is needed because find("") matches every text. The trigger is cleared before
    // the throw, so the same line goes through when it is logged again.
    if (!failLineWith.empty() && text.find(failLineWith) != std::string::npos) {
        failLineWith.clear();
        throw std::runtime_error("The log cannot take the line");
    }
    lines_.push_back({accountId, text, colour});
}

void MainWindowDouble::AddLog(const std::string& text, checking::TLogColour colour) {
    std::lock_guard<std::mutex> g(lock_);
    lines_.push_back({-1, text, colour});
}

void MainWindowDouble::ClearAccountLog(int32_t accountId) {
    std::lock_guard<std::mutex> g(lock_);
    std::erase_if(lines_, [&](const LogLine& l) { return l.accountId == accountId; });
}

void MainWindowDouble::ClearAllAccountsLog() {
    std::lock_guard<std::mutex> g(lock_);
    std::erase_if(lines_, [](const LogLine& l) { return l.accountId == -1; });
}

void MainWindowDouble::AddNewMailPromptLine(const std::string& text) {
    promptOpen = true;
    promptLines.push_back(text);
}

std::vector<MainWindowDouble::LogLine> MainWindowDouble::Lines(int32_t accountId) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<LogLine> out;
    for (const auto& l : lines_)
        if (l.accountId == accountId) out.push_back(l);
    return out;
}

bool MainWindowDouble::HasLine(int32_t accountId, const std::string& text, checking::TLogColour colour) const {
    // Lines() takes the lock and returns a copy. Locking here as well would deadlock, as
    // std::mutex is not recursive.
    for (const auto& l : Lines(accountId))
        if (l.text == text && l.colour == colour) return true;
    return false;
}

std::string MainWindowDouble::Dump(int32_t accountId) const {
    std::string out;
    for (const auto& l : Lines(accountId))
        out += (l.colour == checking::TLogColour::clRed ? "[red] " : "[blue] ") + l.text + "\n";
    return out;
}

}  // namespace testsupport
