// A check run in a process of its own and ended with SIGKILL at a chosen
// moment, the way a crash or a killed program ends it: the parent test then
// starts the next check on the same program folder and looks at what was
// stored and what the server still holds.
//
//   check_kill_child <program folder> <account id> <step> <occurrence> <keep copies 0|1> [<uidl>|kill-stored]
//
// step: inbox, uidl, dele-written, dele-answered, quit-sent, killed-written, or none (the
// check runs to its end). Messages whose subject holds "SPAM" are killed by
// a filter. With a UIDL the check is the user's Re-retrieve of that stored
// message (RETR): its new record is appended ("inbox") before the old one
// goes. With "kill-stored" in its place the check is the kill session that
// Apply Filters hands over: every stored message whose subject holds "SPAM"
// is killed by the user's list. Exit code 0 when the check ended without
// the kill.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CheckHarness.h"
#include "MainWindowDouble.h"
#include "checking/CheckAccount.h"
#include "checking/CheckSteps.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "platform/TestSeam.h"
#include "records/AccountsFile.h"
#include "records/Global.h"

using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::faKill;
using filtering::faNone;

using records::AppInfo;
using records::AttachmentsFolderName;
using records::SetAppFolder;
using records::TAccountsFile;

namespace {

checking::TCheckStep killStep;
int killAt = 0;

void OnStep(int step) {
    if (step == static_cast<int>(killStep) && --killAt == 0) std::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s folder account step occurrence keep-copies [uidl]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    SetAppFolder(argv[1]);
    const int32_t accountId = std::atoi(argv[2]);
    const std::string step = argv[3];
    killAt = std::atoi(argv[4]);
    if (step == "inbox") killStep = checking::TCheckStep::InboxAppended;
    else if (step == "uidl") killStep = checking::TCheckStep::UidlAppended;
    else if (step == "dele-written") killStep = checking::TCheckStep::DeleWritten;
    else if (step == "dele-answered") killStep = checking::TCheckStep::DeleAnswered;
    else if (step == "quit-sent") killStep = checking::TCheckStep::QuitSent;
    else if (step == "killed-written") killStep = checking::TCheckStep::KilledStatusWritten;
    else killAt = 0;
    const platform::TTestSeamScope seam([](platform::TTestSeam& with) {
        if (killAt > 0) with.CheckStep = OnStep;
        with.Verdict = [](const platform::TJudgedMessage& message, int32_t& id, std::string& reason,
                          uint16_t& recipients) -> uint8_t {
            if (message.Subject.find("SPAM") == std::string::npos) return faNone;
            id = 500;
            reason = "spam";
            recipients = 0;
            return faKill;
        };
    });
    testsupport::MainWindowDouble window;
    testsupport::CheckOwner owner;
    owner.folderBase = AppInfo.Folder + AttachmentsFolderName;
    auto settings = std::make_shared<checking::TCheckSettings>();
    settings->accountFolderBase = owner.folderBase;
    settings->saveACopyOfKilledMessages = std::strcmp(argv[5], "1") == 0;
    owner.snapshot = settings;
    checking::TCheckAccountParas request(accountId, true, false);
    if (argc == 7 && std::strcmp(argv[6], "kill-stored") == 0) {
        TInboxFile inbox(accountId);
        TMessageRecord record;
        inbox.ForEachRecord(record, [&](TMessageRecord& r, int64_t position) {
            if (r.GetStatus() == filtering::MessageStatusInbox && r.GetSubject().find("SPAM") != std::string::npos)
                request.AddKillMessage(checking::TKillMessagePara(r.uidl, static_cast<int32_t>(position), faKill, 0));
        });
    } else if (argc == 7) {
        int32_t position;
        {
            TInboxFile inbox(accountId);
            position = inbox.FindByUidl(argv[6]);
        }
        if (position < 0) {
            std::fprintf(stderr, "%s: no stored message has the UIDL %s\n", argv[0], argv[6]);
            return 2;
        }
        request.AddRetrieveMessage(checking::TRetrieveMessagePara(argv[6], position, 3, 0));
    }
    {
        TAccountsFile accounts;
        checking::TCheckAccount::Start(owner, accounts, request);
    }
    while (owner.finished == 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    return 0;
}
