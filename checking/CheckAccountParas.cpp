/*
 * Builds, merges and questions the order for one check of one account. The Add methods, the copy
 * constructor and Merge all pass entries through one helper, which drops an entry that matches a
 * listed one, so the first request for a message wins. The Find methods then look up work by UIDL
 * and give fixed "absent" values on a miss. Kind and IsPlain sum up the request from its flags and
 * from which lists are empty.
 */
#include "checking/CheckAccountParas.h"

#include <algorithm>

#include "checking/LocaleText.h"

namespace checking {

namespace {
// The test is SameEntry, not operator==, so a match may still differ in other fields, and the
// newcomer is then lost. With UIDL "a" listed for action 3, adding "a" with action 4 leaves action
// 3 in place.
template <class T>
void AddIfAbsent(std::vector<T>& list, const T& entry) {
    for (const auto& e : list)
        if (e.SameEntry(entry)) return;
    list.push_back(entry);
}
}  // namespace

TKillMessagePara::TKillMessagePara(std::string uidl_, int32_t inboxPosition_, uint8_t action_,
                                   uint16_t recipientMask_)
    : uidl(std::move(uidl_)), inboxPosition(inboxPosition_), action(action_), recipientMask(recipientMask_) {}

// A null pointer becomes an empty UIDL, because building a std::string from null is undefined. The
// other fields keep their defaults.
TKillMessagePara::TKillMessagePara(const char* uidl_) : uidl(uidl_ ? uidl_ : "") {}

bool TSendComplaintMessagePara::SameEntry(const TSendComplaintMessagePara& other) const {
    return inboxPosition == other.inboxPosition && LocaleSameText(recipient, other.recipient) &&
           LocaleSameText(templatePath, other.templatePath);
}

bool TForwardMessagePara::SameEntry(const TForwardMessagePara& other) const {
    return inboxPosition == other.inboxPosition && LocaleSameText(to, other.to) && LocaleSameText(cc, other.cc) &&
           withAttachments == other.withAttachments && asReport == other.asReport && useRelay == other.useRelay;
}

TRetrieveMessagePara::TRetrieveMessagePara(std::string uidl_, int32_t inboxPosition_, uint8_t mode_, int32_t lines_)
    : uidl(std::move(uidl_)), inboxPosition(inboxPosition_), mode(mode_), lines(lines_) {}

TRetrieveMessagePara::TRetrieveMessagePara(const char* uidl_) : uidl(uidl_ ? uidl_ : "") {}

TCheckAccountParas::TCheckAccountParas(int32_t accountId_, bool checkMail_, bool clearInbox_)
    : accountId(accountId_), checkMail(checkMail_ ? 1 : 0), clearInbox(clearInbox_ ? 1 : 0) {}

// Entries are added one by one in their old order, so matching entries in the source would
// collapse here. The defaulted assignment copies the lists as they are.
TCheckAccountParas::TCheckAccountParas(const TCheckAccountParas& other)
    : accountId(other.accountId), checkMail(other.checkMail), clearInbox(other.clearInbox) {
    for (const auto& e : other.killMessages) AddKillMessage(e);
    for (const auto& e : other.complaintMessages) AddSendComplaintMessage(e);
    for (const auto& e : other.forwardMessages) AddForwardMessage(e);
    for (const auto& e : other.retrieveMessages) AddRetrieveMessage(e);
}

void TCheckAccountParas::AddKillMessage(const TKillMessagePara& entry) { AddIfAbsent(killMessages, entry); }
void TCheckAccountParas::AddSendComplaintMessage(const TSendComplaintMessagePara& entry) {
    AddIfAbsent(complaintMessages, entry);
}
void TCheckAccountParas::AddForwardMessage(const TForwardMessagePara& entry) { AddIfAbsent(forwardMessages, entry); }
void TCheckAccountParas::AddRetrieveMessage(const TRetrieveMessagePara& entry) {
    AddIfAbsent(retrieveMessages, entry);
}

// An action is a uint8_t widened to int, so the -1 for "absent" cannot be mistaken for a stored
// one.
int TCheckAccountParas::FindKillMessage(const std::string& uidl, int32_t& inboxPosition,
                                        uint16_t& recipientMask) const {
    for (const auto& e : killMessages) {
        if (e.uidl == uidl) {
            inboxPosition = e.inboxPosition;
            recipientMask = e.recipientMask;
            return e.action;
        }
    }
    inboxPosition = -1;
    recipientMask = 0;
    return -1;
}

// Erasing the first match is enough while entries come in through AddKillMessage, which keeps
// UIDLs unique. An unknown UIDL changes nothing.
void TCheckAccountParas::RemoveKillMessage(const std::string& uidl) {
    auto it = std::find_if(killMessages.begin(), killMessages.end(),
                           [&](const TKillMessagePara& e) { return e.uidl == uidl; });
    if (it != killMessages.end()) killMessages.erase(it);
}

bool TCheckAccountParas::FindRetrieveMessage(const std::string& uidl, int32_t& inboxPosition, uint8_t& mode,
                                             int32_t& lines) const {
    for (const auto& e : retrieveMessages) {
        if (e.uidl == uidl) {
            inboxPosition = e.inboxPosition;
            mode = e.mode;
            lines = e.lines;
            return true;
        }
    }
    inboxPosition = -1;
    mode = 255;
    lines = -1;
    return false;
}

// The account ids are not compared, so the caller must pair requests for the same account.
void TCheckAccountParas::Merge(const TCheckAccountParas& other) {
    if (other.checkMail) checkMail = 1;
    if (other.clearInbox) clearInbox = 1;
    for (const auto& e : other.killMessages) AddKillMessage(e);
    for (const auto& e : other.complaintMessages) AddSendComplaintMessage(e);
    for (const auto& e : other.forwardMessages) AddForwardMessage(e);
    for (const auto& e : other.retrieveMessages) AddRetrieveMessage(e);
}

// Retrievals take no part: a request that only retrieves is a Check, and one with both kills and
// forwards is a Forward.
TCheckKind TCheckAccountParas::Kind() const {
    if (!forwardMessages.empty()) return TCheckKind::Forward;
    if (!complaintMessages.empty()) return TCheckKind::Complaint;
    if (clearInbox) return TCheckKind::ClearInbox;
    if (!killMessages.empty()) return TCheckKind::Kill;
    return TCheckKind::Check;
}

// Retrievals do count here, unlike in Kind, and checkMail is not looked at.
bool TCheckAccountParas::IsPlain() const {
    return killMessages.empty() && complaintMessages.empty() && forwardMessages.empty() && retrieveMessages.empty() &&
           !clearInbox;
}

}  // namespace checking
