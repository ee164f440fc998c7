/*
 * Works out whether one command is enabled and shown from a snapshot of the program's state.
 * CommandState reduces the snapshot to a few shared conditions, then a single switch combines them
 * for the command asked about, so the answer depends on the arguments alone and nothing is
 * remembered between calls. A case that returns one value sets only enabled and leaves shown at
 * its default of true.
 */
#include "app/models/CommandRules.h"

#include "app/models/FolderKinds.h"
#include "filtering/MessageRecord.h"

using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;

namespace app::models {

using namespace folders;

// Kinds 0 to 10 are message lists; the account node (-1) and no node (255) fall outside, so this
// range relies on the numbering of the folder kinds.
bool TProgramState::OnList() const { return kind >= fkInbox && kind <= fkKilledUnread; }

bool TProgramState::KilledFolder() const {
    return kind == fkKilled || kind == fkKilledRecent || kind == fkKilledUnread;
}

TCommandState CommandState(TCommand command, const TProgramState& s) {
    const bool list = s.OnList();
    const bool any = list && s.selected > 0;
    const bool one = list && s.selected == 1;
    const bool rows = list && s.rows > 0;
    // With several rows selected, mark and read do not describe them all, so the Mark cases below
    // skip those tests. One row with read 1 refuses Mark as Read, while two rows accept both Mark
    // as Read and Mark as Unread.
    const bool several = s.selected > 1;
    const bool all = s.accountId == -1;
    const bool free = !s.Busy();
    // A running check does not clear this, so Check All stays enabled beside Stop; only commands
    // that test free wait for checks to end.
    const bool canCheck = s.accountCount > 0 && !s.updating;
    switch (command) {
        case TCommand::CheckAll:
        case TCommand::CheckMenu: return {canCheck};
        case TCommand::StopCheckAll: return {s.checking};
        // A modal dialog holds the tray's checks back as it holds the schedule's.
        case TCommand::TrayCheckAll: return {canCheck && s.autoCheckAllowed};

        case TCommand::AccountAdd:
        case TCommand::AccountManager:
        case TCommand::AccountImport: return {free};
        case TCommand::AccountProperties:
        case TCommand::AccountDelete: return {!all && free};
        // On All Accounts this follows the same rule as Check All; on a single account no account
        // count is needed.
        case TCommand::AccountCheck: return {all ? canCheck : !s.updating};
        case TCommand::AccountStopCheck: return {all ? s.checking : s.accountChecking};
        case TCommand::AccountForceStopCheck: return {!all && s.accountChecking};
        case TCommand::ClearInboxOnServer: return {!all && !s.updating};
        case TCommand::ClearDeletedMail: return {s.deletedMail};
        case TCommand::ClearKilledMail: return {s.killedMail};
        // The same condition drives both flags, so the item is hidden rather than greyed. The
        // snapshot must be read with the account's record, which StateOf asks for through
        // NeedsRecord.
        case TCommand::RunMailProgram: return {.enabled = !all && s.mailProgram, .shown = !all && s.mailProgram};
        case TCommand::BrowseWebpage: return {.enabled = !all && s.webpage, .shown = !all && s.webpage};

        case TCommand::MessageDelete: return {any};
        // Killed messages are gone from the server already.
        case TCommand::Kill: return {.enabled = any && !s.updating, .shown = !s.KilledFolder()};
        case TCommand::KillAllSpam: return {.enabled = rows && !s.updating, .shown = !s.KilledFolder()};
        case TCommand::Undelete: return {.enabled = any, .shown = s.kind == fkDeleted};
        case TCommand::MarkAsRead: return {any && (several || s.read == 0)};
        case TCommand::MarkAsUnread: return {any && (several || s.read != 0)};
        case TCommand::MarkAsPossibleSpam: return {any && (several || (s.mark & MessageKindPossibleSpam) == 0)};
        case TCommand::MarkAsSpam:
            return {any && (several || (s.mark & MessageKindPossibleSpam) != 0 || (s.mark & MessageKindSpam) == 0)};
        case TCommand::MarkAsNormal:
            return {any && (several || (s.mark & (MessageKindPossibleSpam | MessageKindSpam)) != 0)};
        // One run at a time.
        case TCommand::ApplyFilters: return {any && !s.updating && !s.refiltering};
        case TCommand::ApplyFiltersToAll: return {rows && !s.updating && !s.refiltering};
        case TCommand::AddFilter:
        case TCommand::AddFriend: return {one && free};
        case TCommand::SendErrorMessage:
        case TCommand::Complain:
        case TCommand::Forward:
        case TCommand::ReportSpam: return {one && !s.updating};
        case TCommand::Retrieve: return {one && !s.updating && !s.KilledFolder()};
        case TCommand::MarkAllAsRead:
        case TCommand::SelectAll:
        case TCommand::MarkAllAsNormal:
        case TCommand::SelectAllPossibleSpam:
        case TCommand::SelectAllSpam:
        case TCommand::SelectAllPossibleSpamAndSpam: return {rows};

        case TCommand::FilterDialogs:
        case TCommand::Options: return {free};
        case TCommand::TrayOptions: return {free && !s.optionsOpen};
        case TCommand::CheckForSoftUpdates: return {!s.updating};
    }
    // Reached only by a value with no case above, which comes out disabled but shown. Leaving out
    // a default label lets a compiler warn when a new command has no case.
    return {};
}

}  // namespace app::models
