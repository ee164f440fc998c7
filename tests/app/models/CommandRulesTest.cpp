// The window's command rules over a table of states: what the menus, the
// tool bar, the tray and the shortcuts offer. No window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/models/CommandRules.h"
#include "app/models/FolderKinds.h"
#include "filtering/MessageRecord.h"

using app::models::CommandState;
using app::models::TCommand;
using app::models::TCommandRules;
using app::models::TProgramState;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using namespace app::models::folders;

namespace {

// One selected message of alice's (account 1) Inbox, among three rows; no
// check, no update check, no run.
TProgramState OneRowOfTheInbox() {
    // The base state of the tests below. A test changes a few fields of it, so a difference in the
    // marks comes from those fields alone.
    TProgramState s;
    s.kind = fkInbox;
    s.accountId = 1;
    s.accountCount = 2;
    s.rows = 3;
    s.selected = 1;
    return s;
}

// Turns the states into one letter per command, in the order of the list, so that a whole row of a
// table is compared as one string. Hidden wins over the rest: an 'h' says nothing about whether
// the command is enabled.
std::string Enabled(const std::vector<TCommand>& commands, const TProgramState& s) {
    std::string marks;
    for (TCommand command : commands) {
        const auto state = CommandState(command, s);
        marks += state.shown ? (state.enabled ? 'E' : '-') : 'h';
    }
    return marks;
}

}  // namespace

TEST(CommandRulesTest, MessageCommandsGoByTheShownFolderAndTheSelection) {
    const std::vector<TCommand> commands = {TCommand::MessageDelete, TCommand::Kill,      TCommand::KillAllSpam,
                                            TCommand::Undelete,      TCommand::ApplyFilters, TCommand::AddFilter,
                                            TCommand::Complain,      TCommand::Retrieve,  TCommand::SelectAll};
    struct Case {
        int kind;
        int rows, selected;
        const char* marks;  // E enabled, - greyed, h hidden; in the order above
    };
    // The second row shows which commands need exactly one message: adding a filter, complaining
    // and retrieving are greyed for two. The third shows that killing all spam and selecting all
    // need rows but no selection. Undelete is shown for the deleted folder alone.
    for (const Case& c : {Case{fkInbox, 3, 1, "EEEhEEEEE"},
                          Case{fkInbox, 3, 2, "EEEhE---E"},
                          Case{fkInbox, 3, 0, "--Eh----E"},
                          Case{fkInbox, 0, 0, "---h-----"},
                          Case{fkDeleted, 3, 1, "EEEEEEEEE"},
                          Case{fkSpams, 3, 1, "EEEhEEEEE"},
                          // Killed messages are gone from the server.
                          Case{fkKilled, 3, 1, "EhhhEEE-E"},
                          Case{fkKilledRecent, 3, 1, "EhhhEEE-E"},
                          Case{fkKilledUnread, 3, 2, "EhhhE---E"},
                          // An account node and no node show no messages.
                          Case{fkAccount, 0, 1, "---h-----"},
                          Case{255, 0, 1, "---h-----"}}) {
        // A new base state each time round, so nothing is left over from the case before. The
        // account rows keep a selection of 1 on purpose: the folder kind must grey the commands by
        // itself.
        TProgramState s = OneRowOfTheInbox();
        s.kind = c.kind;
        s.rows = c.rows;
        s.selected = c.selected;
        EXPECT_EQ(Enabled(commands, s), c.marks) << "kind " << c.kind << ", " << c.rows << " rows, " << c.selected
                                                 << " selected";
    }
}

TEST(CommandRulesTest, TheMarksOfOneSelectedRowChooseTheMarkCommands) {
    const std::vector<TCommand> commands = {TCommand::MarkAsRead, TCommand::MarkAsUnread, TCommand::MarkAsPossibleSpam,
                                            TCommand::MarkAsSpam, TCommand::MarkAsNormal};
    struct Case {
        int selected;
        uint16_t mark;
        uint8_t read;
        const char* marks;
    };
    // With one row selected, the command that would set what the row already has is greyed: an
    // unread, unmarked message can be neither marked unread nor marked normal. With two rows the
    // mark and read fields can't speak for both, so all five commands stay enabled.
    for (const Case& c : {Case{1, 0, 0, "E-EE-"},
                          Case{1, 0, 1, "-EEE-"},
                          Case{1, MessageKindPossibleSpam, 0, "E--EE"},
                          Case{1, MessageKindSpam, 0, "E-E-E"},
                          // Several rows: each mark may differ.
                          Case{2, MessageKindSpam, 1, "EEEEE"},
                          Case{0, 0, 0, "-----"}}) {
        TProgramState s = OneRowOfTheInbox();
        s.selected = c.selected;
        s.mark = c.mark;
        s.read = c.read;
        EXPECT_EQ(Enabled(commands, s), c.marks) << c.selected << " selected, mark " << c.mark << ", read "
                                                 << int(c.read);
    }
}

TEST(CommandRulesTest, ACheckTheUpdateCheckAndARunHoldTheirCommandsBack) {
    // The order gives the place of each letter in the marks below: the second and the sixth, for
    // example, are the two stop commands, greyed while nothing is being checked.
    const std::vector<TCommand> commands = {
        TCommand::CheckAll,    TCommand::StopCheckAll,  TCommand::TrayCheckAll, TCommand::AccountAdd,
        TCommand::AccountCheck, TCommand::AccountStopCheck, TCommand::Kill,      TCommand::ApplyFilters,
        TCommand::AddFriend,   TCommand::Complain,      TCommand::FilterDialogs, TCommand::Options,
        TCommand::TrayOptions, TCommand::CheckForSoftUpdates};
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(TProgramState&);
        const char* marks;
    };
    // Read each row against "free". Another account's check enables stopping all checks but not
    // stopping this account's. The modal dialog takes away just the tray's check and the open
    // Options just the tray's Options, while the update check greys the whole list.
    for (const Case& c : {
             Case{"free", [](TProgramState&) {}, "E-EEE-EEEEEEEE"},
             Case{"another account's check", [](TProgramState& s) { s.checking = true; }, "EEE-E-EE-E---E"},
             Case{"the account's check",
                  [](TProgramState& s) { s.checking = s.accountChecking = true; }, "EEE-EEEE-E---E"},
             Case{"the update check", [](TProgramState& s) { s.updating = true; }, "--------------"},
             Case{"a re-filtering run", [](TProgramState& s) { s.refiltering = true; }, "E-E-E-E--E---E"},
             Case{"a modal dialog", [](TProgramState& s) { s.autoCheckAllowed = false; }, "E--EE-EEEEEEEE"},
             Case{"Options open", [](TProgramState& s) { s.optionsOpen = true; }, "E-EEE-EEEEEE-E"},
             Case{"no account", [](TProgramState& s) { s.accountCount = 0; }, "---EE-EEEEEEEE"},
         }) {
        TProgramState s = OneRowOfTheInbox();
        // Applied to the base state, so even with an account count of 0 the account id stays 1.
        // That is why checking the account is still enabled in the last row.
        c.set(s);
        EXPECT_EQ(Enabled(commands, s), c.marks) << c.what;
    }
}

TEST(CommandRulesTest, AllAccountsAndASingleAccountOfferTheirOwnAccountCommands) {
    const std::vector<TCommand> commands = {TCommand::AccountProperties, TCommand::AccountDelete,
                                            TCommand::AccountCheck,      TCommand::AccountStopCheck,
                                            TCommand::AccountForceStopCheck, TCommand::ClearInboxOnServer,
                                            TCommand::ClearDeletedMail,  TCommand::RunMailProgram,
                                            TCommand::BrowseWebpage};
    TProgramState account = OneRowOfTheInbox();
    account.kind = fkAccount;
    account.deletedMail = true;
    account.mailProgram = true;
    EXPECT_EQ(Enabled(commands, account), "EEE--EEEh");
    // While the account is checked, its properties and deletion are greyed and both stop commands
    // become enabled.
    account.checking = account.accountChecking = true;
    EXPECT_EQ(Enabled(commands, account), "--EEEEEEh");

    // Copied from the account while it is being checked, so checking, deletedMail and mailProgram
    // are still set. Running the mail program is hidden here all the same, as it belongs to a
    // single account.
    TProgramState all = account;
    all.accountId = -1;
    all.accountChecking = false;
    EXPECT_EQ(Enabled(commands, all), "--EE--Ehh") << "All Accounts: checking stops them all";
    // Without a check there is nothing to stop, and without accounts there is nothing to check.
    // Clearing the deleted mail stays enabled, because deletedMail is still set.
    all.checking = false;
    all.accountCount = 0;
    EXPECT_EQ(Enabled(commands, all), "------Ehh") << "no account to check";
}

TEST(CommandRulesTest, TheRulesReadTheStateWhenAskedAndTheRecordOnlyForRunAndBrowse) {
    TProgramState now = OneRowOfTheInbox();
    int recordReads = 0;
    // The rules keep the function and not a state. It captures now by reference, so a later change
    // of now reaches the next question without new rules being made.
    TCommandRules rules([&](bool withRecord) {
        TProgramState s = now;
        if (withRecord) {
            ++recordReads;
            s.mailProgram = true;
        }
        return s;
    });
    EXPECT_TRUE(rules.Allows(TCommand::Kill));
    EXPECT_FALSE(rules.Busy());
    now.checking = true;
    EXPECT_TRUE(rules.Busy()) << "the state of the moment, not of the last menu";
    EXPECT_FALSE(rules.Allows(TCommand::AddFilter));
    // Neither Busy nor the commands asked about so far needed the account's record. Menus ask
    // often, so a needless read here would be repeated each time.
    EXPECT_EQ(recordReads, 0);
    EXPECT_TRUE(rules.Allows(TCommand::RunMailProgram));
    EXPECT_FALSE(rules.Allows(TCommand::BrowseWebpage));
    // One read for each of the two commands, with nothing kept between them. Browsing is refused
    // although the record was read, since that state sets just the mail program.
    EXPECT_EQ(recordReads, 2);
}
