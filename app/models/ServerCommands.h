#pragma once
// The message commands that need a mail server, as requests for the check
// manager: Kill and Kill All Spams, Send Error Messages, Report Spam and
// Clear Inbox on Server. Plain values go in (the selected node's account, the
// rows' accounts, positions and UIDLs, the settings' values) and the hand-over
// comes out; the window reads the records, asks its questions and gives the
// hand-over to its check manager. Nothing here touches a row, a record or a
// counter: the workers' callbacks show what was done.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checking/CheckAccountParas.h"
#include "checking/ComplaintRecipients.h"

namespace app::models {

namespace servercommands {

// What goes to the check manager: nothing, one request (CheckAccount) or
// several in one call (CheckAccounts; none there is a plain check of every
// account).
struct THandOver {
    enum class TKind { Nothing, One, Several };
    TKind Kind = TKind::Nothing;
    std::vector<checking::TCheckAccountParas> Requests;
};

// A listed message a kill is asked for, with the UIDL its record holds;
// none when the record could not be read (the row is left out).
struct TKillRow {
    int32_t AccountId = 0;
    int32_t RecordPos = 0;
    std::optional<std::string> Uidl;
};


// Kill (plainCheck off) and Kill All Spams (on), in list order. On a single
// account's node (selectedAccountId not -1) one request for it, taking only
// its rows, handed over alone; on All Accounts one request per account in
// order of their first rows, handed over in one call. Without any kill
// entry Kill hands over nothing, Kill All Spams the request(s) all the same:
// a plain check of the account, or of every account.
THandOver KillRequests(int32_t selectedAccountId, const std::vector<TKillRow>& rows, bool plainCheck);

// Send Error Messages about one message: an error-message entry for each
// mailbox of each recipient kind set in the mask (1, 2, 4, 8, 16 in this
// order). Nothing when no entry results or the template path is empty.
THandOver ErrorMessageRequest(int32_t accountId, int32_t recordPos, const checking::TSpamAddresses& spam,
                              uint16_t recipientMask, const std::string& templatePath);

// Report Spam: the message forwarded as a report to the address.
THandOver ReportSpamRequest(int32_t accountId, int32_t recordPos, const std::string& reportAddress, bool useRelay);

// Clear Inbox on Server: a check of the account that clears its server inbox.
THandOver ClearInboxRequest(int32_t accountId);

}  // namespace servercommands

}  // namespace app::models
