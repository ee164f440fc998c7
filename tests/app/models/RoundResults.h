#pragma once
// A round's results with its new messages, and of them the spams, possible
// spams and friends: what the tray's new-mail report goes by.
#include "checking/CheckAccountResults.h"

namespace testsupport {

inline checking::TCheckAccountResults RoundResults(int newMessages, int spams, int possibleSpams, int friends) {
    checking::TCheckAccountResults results;
    results.newMessages = newMessages;
    results.spams = spams;
    results.possibleSpams = possibleSpams;
    results.friends = friends;
    return results;
}

}  // namespace testsupport
