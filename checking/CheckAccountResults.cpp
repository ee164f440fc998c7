#include "checking/CheckAccountResults.h"

#include <algorithm>

#include "checking/AnsiText.h"

namespace checking {

namespace {
void InsertSorted(std::vector<std::string>& list, const std::string& text) {
    auto it = std::lower_bound(list.begin(), list.end(), text,
                               [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    if (it != list.end() && AnsiSameText(*it, text)) return;
    list.insert(it, text);
}
}  // namespace

void TCheckAccountResults::AddSoundFile(const std::string& file) { InsertSorted(soundFiles, file); }
void TCheckAccountResults::AddProgramFile(const std::string& file) { InsertSorted(programFiles, file); }

void TCheckAccountResults::AddFilterHit(int32_t filterPosition) { ++filterHits[filterPosition]; }

void TCheckAccountResults::MergeFilterHits(const TCheckAccountResults& other) {
    for (const auto& [key, count] : other.filterHits) filterHits[key] += count;
}

void TCheckAccountResults::Add(const TCheckAccountResults& other) {
    connectFailed += other.connectFailed;
    loginFailed += other.loginFailed;
    errors += other.errors;
    canceled += other.canceled;
    messagesOnServer += other.messagesOnServer;
    newMessages += other.newMessages;
    killed += other.killed;
    possibleSpams += other.possibleSpams;
    spams += other.spams;
    filterKilled += other.filterKilled;
    friends += other.friends;
    complaintsSent += other.complaintsSent;
    errorsSent += other.errorsSent;
    forwarded += other.forwarded;
    for (const auto& s : other.soundFiles) AddSoundFile(s);
    for (const auto& p : other.programFiles) AddProgramFile(p);
    MergeFilterHits(other);
}

void TCheckAccountResults::Clear() { *this = TCheckAccountResults(); }

}  // namespace checking
