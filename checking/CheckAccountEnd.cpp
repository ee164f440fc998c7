// The end of a check, on the main thread: the UIDL store of an empty
// mailbox, the summary lines, the new-mail window, the account's event
// sounds and programs, and the hand-over of the results to the manager.
#include "checking/CheckAccount.h"

#include <cstdio>
#include <exception>

#include "checking/CheckTexts.h"
#include "checking/ExceptionText.h"
#include "platform/StringTable.h"
#include "records/Log.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"
#include "records/UidlFile.h"

using records::ECannotOpenFile;
using records::GetUidlFileName;
using records::ReportToTroubleShootingLog;
using records::TAccountEvent;
using records::TGeneralAccountProperties;
using records::TSettings;
using records::TUidlFile;
using records::evFriend;
using records::evKilledSpam;
using records::evNewMail;
using records::evPossibleSpam;
using records::evSpam;
using records::sUnableToWriteFile;

namespace checking {

void TCheckAccount::CheckAccountTerminate() {
    try {
        ReportEnd();
    } catch (...) {
        // The settings file that cannot be written (the data folder deleted,
        // the disk full), say: the check still ends, and its log says why.
        const std::exception_ptr failure = std::current_exception();
        results_.errors += 1;
        ReportToTroubleShootingLog({}, failure, true);
        try {
            if (auto* w = LogServices()) w->AddAccountLog(accountId_, ExceptionText(failure), TLogColour::clRed);
        } catch (...) {
            std::fprintf(stderr, "%s\n", ExceptionText(failure).c_str());
        }
    }
    // The manager takes the results and frees the check's slot; the object
    // goes after this. A check the manager let go of tells nobody.
    if (!abandoned_) owner_.CheckAccountFinished(accountId_, results_);
}

void TCheckAccount::ReportEnd() {
    auto* window = LogServices();
    const TCheckAccountResults& r = results_;
    const std::string& name = account_.AccountName;

    // A mailbox known to be empty empties the UIDL store.
    if (checkMail_ && r.IsSuccessful() && (r.messagesOnServer == 0 || request_.clearInbox)) {
        bool cleared = false;
        try {
            TUidlFile uidl(accountId_);
            cleared = uidl.Clear();
        } catch (const ECannotOpenFile& e) {
            // Why it cannot be opened goes with the line below.
            if (window) window->AddAccountLog(accountId_, e.what(), TLogColour::clRed);
        }
        // The old UIDLs stay: nothing is fetched twice, but the store keeps growing.
        if (!cleared && window) {
            std::string line = platform::FmtLoadStr(sUnableToWriteFile, {GetUidlFileName(accountId_)});
            window->AddAccountLog(accountId_, line, TLogColour::clRed);
            AddErrorLog(line);
        }
    }

    // The parts of the summary: a count's text, none for a count of 0.
    auto counted = [](int32_t count, int one, int many) {
        return count > 0 ? platform::FmtLoadCountStr(count, one, many, {count}) : std::string();
    };
    std::string killPart = checkMail_ ? counted(r.killed, sKilledCountOne, sKilledCount) : std::string();
    std::string newMailPart;
    if (checkMail_) {
        if (r.newMessages > 0)
            newMailPart = counted(r.newMessages, sCheckedNewOne, sCheckedNew);
        else if (!r.HasFailed())
            newMailPart = platform::LoadStr(sNoNewMail);
        newMailPart += killPart;
    }
    std::string complaintPart = counted(r.complaintsSent, sComplaintsSentOne, sComplaintsSent);
    std::string errorPart = counted(r.errorsSent, sErrorsSentOne, sErrorsSent);
    std::string forwardPart = counted(r.forwarded, sForwardedCountOne, sForwardedCount);
    std::string checkText = newMailPart + complaintPart + errorPart + forwardPart;

    // The summary lines, by outcome and by what the request asked.
    enum { Forward, Complaint, Clear, Kill, Other } kind;
    if (request_.HasForwardMessages())
        kind = Forward;
    else if (request_.HasSendComplaintMessages())
        kind = Complaint;
    else if (request_.clearInbox)
        kind = Clear;
    else if (request_.HasKillMessages())
        kind = Kill;
    else
        kind = Other;
    struct TLines {
        int account, all;
    };
    auto pick = [&](TLines fwd, TLines cmp, TLines clr, TLines kil, TLines oth) {
        switch (kind) {
        case Forward: return std::make_pair(fwd, forwardPart);
        case Complaint: return std::make_pair(cmp, complaintPart + errorPart);
        case Clear: return std::make_pair(clr, killPart);
        case Kill: return std::make_pair(kil, killPart);
        default: return std::make_pair(oth, checkText);
        }
    };
    bool success = r.IsSuccessful();
    std::string accountLine, allLine;
    if (!success && r.IsConnectFailed()) {
        accountLine = platform::LoadStr(sConnectFailed);
        // The all-accounts line tells the cause as well, as the account's tab does.
        allLine = platform::FmtLoadStr(sConnectFailedOf, {name});
        if (!connectCause_.empty()) allLine += " " + connectCause_;
    } else if (!success && r.IsLogOnFailed()) {
        // Each refusal text is followed by its all-accounts twin.
        const int text = logOnRefusal_ != 0 ? logOnRefusal_ : static_cast<int>(sLogOnFailed);
        accountLine = platform::LoadStr(text);
        allLine = platform::FmtLoadStr(text == sLogOnFailed ? static_cast<int>(sLogOnFailedOf) : text + 1, {name});
    } else {
        std::pair<TLines, std::string> chosen;
        if (success)
            chosen = pick({1296, 1297}, {1271, 1272}, {1083, 1084}, {1090, 1091}, {1064, 1063});
        else if (r.IsCanceled())
            chosen = pick({1300, 1301}, {1275, 1276}, {1087, 1088}, {1094, 1095}, {1073, 1072});
        else
            chosen = pick({1298, 1299}, {1273, 1274}, {1085, 1086}, {1092, 1093}, {1070, 1069});
        accountLine = platform::LoadStr(chosen.first.account) + chosen.second;
        allLine = platform::FmtLoadStr(chosen.first.all, {name}) + chosen.second;
    }
    // A disk that failed the check is told in the summary of all accounts
    // too, once, with the file and the reason.
    {
        std::lock_guard lock(diskFailuresMutex_);
        for (const std::string& failure : diskFailures_) {
            // The summaries' texts end in a space of their own already.
            if (!allLine.empty() && allLine.back() != ' ') allLine += ' ';
            allLine += failure;
        }
    }
    statusText_ = accountLine;
    if (window) {
        window->AddAccountLog(accountId_, accountLine, success ? TLogColour::clBlue : TLogColour::clRed);
        if (success)
            AddLog(allLine);
        else
            AddErrorLog(allLine);
    }

    TSettings settings;
    // New mail goes to the new-mail window when it is open or wanted.
    auto* notices = NewMailServices();
    if (notices && r.newMessages > 0 && notices->GetNewMailPromptAllowed()) {
        if (notices->IsNewMailPromptOpen() ||
            (notices->IsHiddenInTray() && settings.GetPopupMessageBoxWhenNewMailComes()))
            notices->AddNewMailPromptLine(
                platform::FmtLoadCountStr(r.newMessages, sNewMailPromptLineOne, sNewMailPromptLine, {name, r.newMessages}));
    }

    // The account's event sounds and programs, played and run by the manager.
    const TGeneralAccountProperties& g = account_.General;
    bool sounds = settings.GetEnableSounds();
    bool runProgram = false, browse = false, soundAdded = false;
    auto event = [&](bool occurred, int ev, bool isNewMail) {
        if (!occurred) return;
        const TAccountEvent& e = g.Events.at(static_cast<size_t>(ev));
        if (sounds && e.SoundEnabled && !(isNewMail && soundAdded)) {
            std::string path = g.GetSoundPath(ev);
            if (!path.empty()) {
                results_.AddSoundFile(path);
                if (ev != evKilledSpam) soundAdded = true;
            }
        }
        runProgram = runProgram || e.RunMailProgram;
        browse = browse || e.BrowseWebpage;
    };
    event(r.possibleSpams > 0, evPossibleSpam, false);
    event(r.spams > 0, evSpam, false);
    event(r.friends > 0, evFriend, false);
    event(r.newMessages > 0, evNewMail, true);
    event(r.filterKilled > 0, evKilledSpam, false);
    if (runProgram) results_.AddProgramFile(g.MailProgramPath);
    if (browse) results_.AddProgramFile(account_.WebpageUrl);
}

}  // namespace checking
