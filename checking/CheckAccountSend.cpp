// The outgoing side of a check: automatic complaints and error messages after
// a kill, queued complaints and error messages, forwards and spam reports,
// through the account's outgoing server or the direct relay; and the stored
// records such mail is about.
#include <algorithm>

#include "checking/CheckAccount.h"
#include "checking/CheckTexts.h"
#include "filtering/FilterVocabulary.h"
#include "checking/ComplaintRecipients.h"
#include "checking/InboxUpdates.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/InboxFile.h"
#include "netlib/BWKSMTPRelay.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/HeaderList.h"
#include "platform/MailMessage.h"
#include "platform/SmtpClient.h"
#include "platform/SmtpMessage.h"
#include "platform/StringTable.h"
#include "platform/TextCase.h"
#include "records/SharedProcs.h"

using filtering::DecodeHeaderText;
using filtering::GetFileNameParameter;
using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::ReadEverything;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;

using records::TComplaintsFile;

namespace checking {

namespace {

// Whether an EHLO reply names LOGIN among its AUTH schemes.
bool OffersAuthLogin(const platform::TReply& reply) {
    // Each line is searched for LOGIN as a whole word, whatever its case and its place among the
    // schemes.
    for (const auto& line : reply.Text) {
        std::string upper = platform::AnsiUpperCase(line);
        // The size test must precede the look at upper[4]. The separator may be a blank or the
        // "AUTH=" form; a longer word such as "AUTHX" is passed over.
        if (upper.rfind("AUTH", 0) != 0 || upper.size() < 5 || (upper[4] != ' ' && upper[4] != '=')) continue;
        // Blanks on both sides let the first and last scheme match like any other. "AUTH=LOGIN
        // PLAIN" becomes " LOGIN PLAIN " and matches, while "AUTH XLOGIN" becomes " XLOGIN " and
        // does not.
        std::string rest(1, ' ');
        rest.append(upper, 5);
        rest += ' ';
        for (auto& c : rest)
            if (c == '=') c = ' ';
        if (rest.find(" LOGIN ") != std::string::npos) return true;
    }
    return false;
}

std::string HeaderValueOf(const std::string& headerText, const std::string& name) {
    return platform::THeaderList(headerText).Value(name);
}

}  // namespace

// An existing object is not set up again, even if its connection failed: both setup methods store
// the object before they try. A dead server is thus tried and reported once, not for each mail,
// and IsSmtpReady must be asked afterwards.
void TCheckAccount::PrepareSmtp(bool useRelay) {
    if (!useRelay && !smtp_) ConnectSmtpServer();
    if (useRelay && !relay_) PrepareRelay();
}

bool TCheckAccount::IsSmtpReady(bool useRelay) const {
    if (useRelay) return relay_ && relay_->Prepared();
    return smtp_ && smtp_->Connected();
}

bool TCheckAccount::ConnectSmtpServer() {
    // Stored before the attempt, so that after a failure PrepareSmtp finds an object and does not
    // connect again.
    smtp_ = std::make_unique<platform::TSmtpClient>();
    int timeout = ServerTimeoutMs();
    smtp_->ReadTimeoutMs = timeout;
    smtp_->ConnectTimeoutMs = timeout;
    smtp_->Host = account_.OutgoingHost;
    smtp_->SmtpPort = account_.OutgoingPort;
    if (account_.OutgoingSameAsIncoming) {
        smtp_->Username = account_.IncomingUserName;
        smtp_->Password = account_.IncomingPassword;
    } else {
        smtp_->Username = account_.OutgoingUserName;
        smtp_->Password = account_.OutgoingPassword;
    }
    if (socks_) smtp_->Socks = *socks_;
    smtp_->SetShutdownGroup(shutdownGroup_);
    ShowLine(platform::FmtLoadStr(sConnectingOutgoing, {account_.OutgoingHost}), false);
    try {
        smtp_->ConnectAndGreet();
    } catch (...) {
        ShowLine(platform::FmtLoadStr(sConnectingOutgoingFailed, {account_.OutgoingHost}), true);
        results_.errors += 1;
        ReportFailureCause(std::current_exception());
        return false;
    }
    // The offer is read from the reply to the greeting, so no other command may come between
    // ConnectAndGreet and this test.
    if (account_.OutgoingServerRequiresAuthentication == 1 && OffersAuthLogin(smtp_->LastReply())) {
        ShowLine(platform::FmtLoadStr(sLoggingOnOutgoing, {account_.OutgoingHost}), false);
        try {
            smtp_->AuthLogin();
        } catch (...) {
            // The log-on's exception is kept before Disconnect runs, so the cause reported is that
            // of the log-on. Disconnecting makes IsSmtpReady false, and no mail goes out over a
            // session whose log-on was refused.
            const std::exception_ptr failure = std::current_exception();
            if (smtp_->Connected()) smtp_->Disconnect();
            ShowLine(platform::FmtLoadStr(sLoggingOnOutgoingFailed, {account_.OutgoingHost}), true);
            results_.errors += 1;
            ReportFailureCause(failure);
            return false;
        }
    }
    return true;
}

bool TCheckAccount::PrepareRelay() {
    relay_ = std::make_unique<netlib::TBWKSMTPRelay>();
    int timeout = ServerTimeoutMs();
    // ServerTimeoutMs gives 0 for a setting that is missing or out of range; the relay then keeps
    // its own timeout.
    if (timeout > 0) relay_->Timeout = timeout;
    if (socks_) relay_->SetIOHandler(*socks_);
    relay_->SetShutdownGroup(shutdownGroup_);
    ShowLine(platform::LoadStr(sSendingThroughRelay), false);
    try {
        relay_->Prepare();
    } catch (...) {
        ShowLine(platform::LoadStr(sSendingThroughRelayFailed), true);
        results_.errors += 1;
        ReportFailureCause(std::current_exception());
        return false;
    }
    return true;
}

// The chosen client is used without a null check, so IsSmtpReady must have been true for the same
// useRelay. A failure is shown, counted and logged here and comes back as false; callers count
// only the successes.
bool TCheckAccount::SendBuilt(const platform::TSmtpMessage& message, bool useRelay, int startId, int failId,
                              const std::string& filling) {
    ShowLine(platform::FmtLoadStr(startId, {filling}), false);
    try {
        if (useRelay)
            relay_->Send(message);
        else
            smtp_->Send(message);
        return true;
    } catch (...) {
        ShowLine(platform::FmtLoadStr(failId, {filling}), true);
        results_.errors += 1;
        ReportFailureCause(std::current_exception());
        return false;
    }
}

// Works on record_, which must already hold the message the mail is about. The whole message is
// replaced first, and To stays empty for the caller to fill.
void TCheckAccount::BuildFromTemplate(const TComplaintsFile& tmpl, platform::TSmtpMessage& message) const {
    message = platform::TSmtpMessage();
    message.Body = tmpl.GetMessageText(record_.header, record_.GetAllPartsText(), account_.IncomingHost,
                                       account_.EmailAddress, account_.RealName);
    message.Subject = tmpl.GetSubject(record_.GetSubject());
    message.From = tmpl.GetFrom(account_.IncomingHost, account_.EmailAddress, account_.RealName);
    if (!platform::Trim(tmpl.Cc).empty()) message.Cc = {tmpl.Cc};
}

int TCheckAccount::SendAutoComplaint(const TComplaintsFile& tmpl, uint16_t mask, bool useRelay, bool isError,
                                     bool& failed) {
    platform::TSmtpMessage message;
    BuildFromTemplate(tmpl, message);
    int sent = 0;
    failed = false;
    // Each set bit stands for one group of recipients and gets a mail of its own. Mask 5 has bits
    // 1 and 4, so at most two mails go out. A group without addresses is skipped and is not a
    // failure.
    for (uint16_t bit : {1, 2, 4, 8, 16}) {
        if ((mask & bit) == 0) continue;
        // spamAddresses_ must belong to the message in record_; TakeSpamAddressesFromRecord fills
        // it.
        const platform::TMailAddressList to = ComplaintRecipients(spamAddresses_, bit);
        if (to.empty()) continue;
        // The same message serves all groups, so the previous group's recipients have to go first.
        message.To.clear();
        for (const auto& a : to) message.To.push_back(a.Text());
        std::string recipients = platform::AddressListText(to);
        if (SendBuilt(message, useRelay, 1282, 1283, recipients)) {
            ++sent;
            if (isError)
                results_.errorsSent += 1;
            else
                results_.complaintsSent += 1;
        } else {
            failed = true;
        }
    }
    return sent;
}

bool TCheckAccount::SendComplaintMessage(bool isError, const TComplaintsFile& tmpl, bool useRelay,
                                         const std::string& recipient) {
    platform::TSmtpMessage message;
    BuildFromTemplate(tmpl, message);
    message.To = {recipient};
    if (!SendBuilt(message, useRelay, isError ? 1284 : 1282, isError ? 1285 : 1283, recipient)) return false;
    if (isError)
        results_.errorsSent += 1;
    else
        results_.complaintsSent += 1;
    return true;
}

bool TCheckAccount::ForwardMessage(const std::string& to, const std::string& cc, bool useRelay, bool asReport,
                                   bool withAttachments) {
    platform::TMailMessage m;
    // A report carries the full text of the stored message as its body; withAttachments plays no
    // part in it.
    if (asReport) {
        m.body = record_.GetFullText();
        m.subject = platform::FmtLoadStr(sReportSpamSubject, {record_.GetSubject()});
    } else {
        // A single part becomes the body itself, while several are added one by one, each with its
        // own content type.
        if (record_.GetPartCount() == 1) {
            m.body = record_.textParts[0].body;
        } else {
            for (const auto& part : record_.textParts)
                m.AddTextPart(part.body, DecodeHeaderText(HeaderValueOf(part.header, "Content-Type")));
        }
        if (withAttachments) {
            for (const auto& a : record_.attachments) {
                // An attachment whose file is gone is left out without an error, and the forward
                // still goes.
                if (a.path.empty() || !platform::FileExists(a.path)) continue;
                std::string name =
                    GetFileNameParameter(DecodeHeaderText(HeaderValueOf(a.header, "Content-Disposition")));
                m.AddAttachment(a.path, name);
            }
        }
        // The test is on the record's attachments, not on withAttachments: the type of a message
        // that had attachments need not fit its text part alone.
        if (record_.GetPartCount() == 1 && record_.attachments.empty())
            m.contentType = DecodeHeaderText(record_.GetContentType());
        m.subject = record_.GetSubject();
        m.priority = record_.priority;
        // The mail comes from the account's owner, but answers should reach the original sender.
        m.replyTo = platform::ParseAddressList(record_.GetFrom());
    }
    platform::TMailAddress from{account_.RealName, account_.EmailAddress};
    m.from = {from};
    m.to = platform::ParseAddressList(to);
    m.cc = platform::ParseAddressList(cc);

    // The recipients are handed over as bare addresses, while the names given with them stay in
    // the headers within RawText.
    platform::TSmtpMessage message;
    message.From = from.Text();
    for (const auto& a : m.to) message.To.push_back(a.address);
    for (const auto& a : m.cc) message.Cc.push_back(a.address);
    message.RawText = m.ToText();
    if (!SendBuilt(message, useRelay, 1293, 1294, to)) return false;
    results_.forwarded += 1;
    return true;
}

// Returns the flag for the kind of mail sent, or 0 if none went out; one successful mail is
// enough, even when others failed.
uint16_t TCheckAccount::AutoMailAfterKill(uint8_t action, uint16_t mask) {
    const TCheckSettings& s = *settings_;
    bool useRelay = s.useSMTPRelayWhenComplains;
    PrepareSmtp(useRelay);
    if (!IsSmtpReady(useRelay)) return 0;
    bool failed = false;
    if (action == faKillAfterErrorMessage) {
        if (s.errorTemplate.Description.empty()) return 0;
        return SendAutoComplaint(s.errorTemplate, mask, useRelay, true, failed) > 0 ? MessageKindErrorSent : 0;
    }
    if (action == faKillAfterComplaining) {
        // The mask is split between two templates: 3 keeps bits 1 and 2, 28 keeps 4, 8 and 16.
        // Mask 5 therefore sends bit 1 with the user template and bit 4 with the admin one. An
        // empty Description leaves out that template's share.
        int sent = 0;
        if (!s.userComplaintTemplate.Description.empty())
            sent += SendAutoComplaint(s.userComplaintTemplate, mask & 3, useRelay, false, failed);
        if (!s.adminComplaintTemplate.Description.empty())
            sent += SendAutoComplaint(s.adminComplaintTemplate, mask & 28, useRelay, false, failed);
        return sent > 0 ? MessageKindComplaintSent : 0;
    }
    return 0;
}

void TCheckAccount::SendQueuedComplaints() {
    bool useRelay = settings_->useSMTPRelayWhenComplains;
    PrepareSmtp(useRelay);
    if (!IsSmtpReady(useRelay)) return;
    // The loop runs over a copy, so a change to request_ meanwhile cannot upset it.
    std::vector<TSendComplaintMessagePara> entries = request_.complaintMessages;
    TComplaintsFile tmpl;
    for (const auto& entry : entries) {
        if (CancelTest()) return;
        // One template object is reused, so it is emptied before each load; otherwise text from
        // the entry before could remain and be sent.
        tmpl.Clear();
        tmpl.FileName = entry.templatePath;
        tmpl.LoadFromFile();
        if (tmpl.Description.empty()) continue;
        currentInboxIndex_ = entry.inboxPosition;
        if (!ReadStoredRecord(currentInboxIndex_)) continue;
        if (SendComplaintMessage(entry.isError != 0, tmpl, useRelay, entry.recipient)) {
            // UpdateMessageFlags takes no arguments, so the flag has to be set before the call,
            // and only once the mail has gone.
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
        // Only this entry is passed over, since the next may take the other way out. Queued
        // complaints share one way and stop altogether.
        if (!IsSmtpReady(useRelay)) continue;
        currentInboxIndex_ = entry.inboxPosition;
        if (!ReadStoredRecord(currentInboxIndex_)) continue;
        // The result is not needed: SendBuilt has already shown and counted a failure.
        ForwardMessage(entry.to, entry.cc, useRelay, entry.asReport != 0, entry.withAttachments != 0);
    }
}

// Loads the stored message into record_, which the building methods read from. On false the error
// is already shown and counted, and the caller moves on to its next entry.
bool TCheckAccount::ReadStoredRecord(int32_t position) {
    WaitForStores();
    try {
        TInboxUpdates::ReadState(*inbox_, position);
        // Nothing of the message read before may mix with this one.
        record_.Clear();
        inbox_->ReadAt(record_, ReadEverything, position);
        // A read can fail without throwing; raising the error here keeps a half-read record from
        // passing as a success.
        if (inbox_->Stream.Failed()) throw EInboxPosition(position);
        return true;
    } catch (const std::exception& e) {
        // The stream is shared by later reads, and a failure left standing would make the test
        // above reject the next record too.
        inbox_->Stream.Clear();
        ShowLine(e.what(), true);
        results_.errors += 1;
        return false;
    }
}

// Must run after record_ is filled and before SendAutoComplaint picks its recipients.
void TCheckAccount::TakeSpamAddressesFromRecord() {
    spamAddresses_ = TSpamAddresses::OfRecord(record_);
}

}  // namespace checking
