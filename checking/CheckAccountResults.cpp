/*
 * Collects the outcome of a check and adds outcomes together: counters are summed, file lists are
 * joined without duplicates and filter hits are added up per filter position.
 */
#include "checking/CheckAccountResults.h"

#include <algorithm>

namespace checking {

namespace {
// Paths: Linux tells "Sound.wav" from "sound.wav", so they compare exactly.
void InsertSorted(std::vector<std::string>& list, const std::string& text) {
    // The list must already be sorted: lower_bound then stops at the text itself or at its place.
    // "b.wav" goes between "a.wav" and "c.wav".
    auto it = std::lower_bound(list.begin(), list.end(), text);
    if (it != list.end() && *it == text) return;
    list.insert(it, text);
}
}  // namespace

void TCheckAccountResults::AddSoundFile(const std::string& file) { InsertSorted(soundFiles, file); }
void TCheckAccountResults::AddProgramFile(const std::string& file) { InsertSorted(programFiles, file); }

// A position not seen before starts at zero, as operator[] creates it.
void TCheckAccountResults::AddFilterHit(int32_t filterPosition) { ++filterHits[filterPosition]; }

void TCheckAccountResults::MergeFilterHits(const TCheckAccountResults& other) {
    for (const auto& [key, count] : other.filterHits) filterHits[key] += count;
}

// Two checks that failed to connect give connectFailed 2, which is why the Is methods test for
// more than zero.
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
