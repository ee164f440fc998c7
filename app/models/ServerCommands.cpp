/*
 * Turns commands on messages and accounts into check requests, without starting anything. Each
 * function fills TCheckAccountParas objects and moves them into a THandOver, whose default kind
 * Nothing tells the caller that there is nothing to start. The kind has to be looked at before the
 * list, since Several with an empty list still asks for a check.
 */
#include "app/models/ServerCommands.h"

#include <algorithm>

#include "app/models/FolderKinds.h"
#include "filtering/FilterVocabulary.h"

using filtering::faKill;

namespace app::models {

using checking::TCheckAccountParas;

namespace servercommands {

namespace {
THandOver One(TCheckAccountParas request) {
    THandOver handOver;
    handOver.Kind = THandOver::TKind::One;
    handOver.Requests.push_back(std::move(request));
    return handOver;
}
}  // namespace

// Under All Accounts, rows of accounts 5, 3, 5 give two requests: one for 5 with two kill entries,
// then one for 3 with one.
THandOver KillRequests(int32_t selectedAccountId, const std::vector<TKillRow>& rows, bool plainCheck) {
    // In order of the first row of each account; a single account's view
    // has its one request from the start.
    std::vector<TCheckAccountParas> requests;
    if (selectedAccountId != -1) requests.emplace_back(selectedAccountId, true, false);
    bool anyKill = false;
    for (const TKillRow& row : rows) {
        // A row without UIDL opens no request for its account either.
        if (!row.Uidl) continue;
        auto request = std::find_if(requests.begin(), requests.end(),
                                    [&](const TCheckAccountParas& r) { return r.accountId == row.AccountId; });
        if (request == requests.end()) {
            // A row of another account is skipped in a single account's view, which keeps the list
            // at the one request that kind One stands for.
            if (selectedAccountId != -1) continue;
            // Growing the vector may move its elements, so the iterator is taken anew from
            // emplace.
            request = requests.emplace(requests.end(), row.AccountId, true, false);
        }
        request->AddKillMessage(checking::TKillMessagePara(*row.Uidl, row.RecordPos, faKill, 0));
        anyKill = true;
    }
    THandOver handOver;
    // The entries decide and not the list, which already holds a request in a single account's
    // view.
    if (!anyKill && !plainCheck) return handOver;
    handOver.Kind = selectedAccountId != -1 ? THandOver::TKind::One : THandOver::TKind::Several;
    handOver.Requests = std::move(requests);
    return handOver;
}

THandOver ErrorMessageRequest(int32_t accountId, int32_t recordPos, const checking::TSpamAddresses& spam,
                              uint16_t recipientMask, const std::string& templatePath) {
    if (templatePath.empty()) return {};
    TCheckAccountParas request(accountId, false, false);
    for (uint16_t kind : {1, 2, 4, 8, 16}) {
        // The mask is a set of bits: 5 takes the kinds 1 and 4, and bits above 16 have no effect.
        if ((recipientMask & kind) == 0) continue;
        for (const platform::TMailAddress& to : checking::ComplaintRecipients(spam, kind))
            request.AddSendComplaintMessage(
                {.isError = 1, .inboxPosition = recordPos, .recipient = to.address, .templatePath = templatePath});
    }
    // A kind set in the mask may yield no mailbox, so the request can still be without entries
    // here.
    if (!request.HasSendComplaintMessages()) return {};
    return One(std::move(request));
}

THandOver ReportSpamRequest(int32_t accountId, int32_t recordPos, const std::string& reportAddress, bool useRelay) {
    TCheckAccountParas request(accountId, false, false);
    checking::TForwardMessagePara report;
    report.inboxPosition = recordPos;
    report.to = reportAddress;
    report.withAttachments = 0;
    report.asReport = 1;
    report.useRelay = useRelay ? 1 : 0;
    request.AddForwardMessage(report);
    return One(std::move(request));
}

// The last argument sets this request apart from the plain check that KillRequests builds with
// true, false.
THandOver ClearInboxRequest(int32_t accountId) { return One(TCheckAccountParas(accountId, true, true)); }

}  // namespace servercommands

}  // namespace app::models
