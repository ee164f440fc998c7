// The account tree's handlers, and the presenters the window shows its
// tree, folder view, message list and check commands through.
#include "app/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QStyle>
#include <QTreeView>

#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/MessageViewModel.h"
#include "app/ServerCommandsPresenter.h"
#include "app/WriteFailures.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "records/RecordTexts.h"

namespace app {

// ---------------------------------------------------------------------------
// The tree's handlers (app/AccountTreePresenter.cpp shows the nodes)

void TfrmMain::tvwAccountViewChange() {
    // Selection changes made while the window is being set up or taken down must not reach the
    // presenter.
    if (Initializing || shuttingDown_) return;
    accountTree_->ShowSelectedNodeWithFile();
}

// The point is in viewport coordinates, as indexAt expects and as mapToGlobal on the viewport
// needs further down.
void TfrmMain::tvwAccountViewContextPopup(const QPoint& point) {
    // The node under the mouse is selected (and shown) before the menu opens.
    const QModelIndex node = tvwAccountView->indexAt(point);
    // A click below the last node gives an invalid index. The current node then stays as it is,
    // and the menu still opens.
    if (node.isValid()) {
        // Moving the current index first means that whatever reads the tree's selection for the
        // menu finds the clicked node.
        tvwAccountView->setCurrentIndex(node);
        tvwAccountView->setFocus();
    }
    pmnuAccountView->popup(tvwAccountView->viewport()->mapToGlobal(point));
}


// ---------------------------------------------------------------------------
// The presenters

void TfrmMain::CreatePresenters() {
    // Each presenter gets its controls and a set of hooks that call back into the window. The
    // hooks capture only the window and look up its members when called, so they may name
    // accountTree_ although it is created last. No hook that uses it may therefore run before this
    // method ends. Objects passed with a star are dereferenced at once and must exist already,
    // which is why messageList_ is made before the three presenters that take it.
    TCheckCommands::THooks checks;
    // The reference return type has to be written out, since a lambda without it would return by
    // value and try to copy the check manager.
    checks.checks = [this]() -> checking::TCheckAccounts& { return Checks(); };
    checks.accountCount = [this] { return mailState_.AccountCount(); };
    checks.showNextCheckText = [this](const std::string& text) { SetNextCheckPanelText(text); };
    checks.refreshTray = [this] { RefreshTrayState(); };
    // Only an explicit Yes counts as consent; any other answer gives false.
    checks.confirm = [this](const std::string& question) {
        return MessageBox(question, platform::LoadStr(records::sConfirm), platform::TMessageKind::Question,
                          platform::TBoxButtons::YesNo) == platform::TBoxAnswer::Yes;
    };
    checks.allows = [this](TCommand command) { return Allows(command); };
    checks.selectedAccountId = [this] { return accountTree_->GetSelectedAccountId(); };
    checks.activeLogTag = [this] { return checkStatus_->ActiveLogTag(); };
    checks.dataFolderInPlace = [this] { return WatchDataFolder(); };
    // The hooks struct is moved in, so checks must not be used after this call. The timer and the
    // controls listed here must have been created before.
    checkCommands_ = std::make_unique<TCheckCommands>(
        schedule_, *tmrCheck,
        TCheckCommands::TControls{.window = this,
                                  .checkAll = {mnuFileCheckAll, tlbtnCheckAll},
                                  .trayCheckAll = pmnuTrayIconCheckAll,
                                  .stopAll = {mnuFileStopCheck, tlbtnStopCheck, pmnuTrayIconStopCheck},
                                  .accountCheck = {actnAccountCheck, tlbtnCheck},
                                  .accountStop = actnAccountStopCheck,
                                  .accountForceStop = actnAccountAdvancedForceStopCheck,
                                  .logCheck = pmnuCheckStatusCheck,
                                  .logStop = pmnuCheckStatusStopCheck,
                                  .logForceStop = pmnuCheckStatusAdvancedForceStopCheck},
        TCheckCommands::TMenus{.check = {mnuFileCheck, pmnuCheckAccount},
                               .trayCheck = pmnuTrayIconCheck,
                               .run = {mnuToolsRun, pmnuTrayIconRun},
                               .browse = {mnuToolsBrowse, pmnuTrayIconBrowse}},
        std::move(checks));

    TMessageListPresenter::THooks list;
    // The rows are delivered through the into argument, and the mail state's own result is passed
    // back unchanged.
    list.readRows = [this](int32_t accountId, const app::models::folders::TFolderSelection& selection,
                           app::models::TMessageRowsRead& into) {
        return mailState_.ReadMessageRows(accountId, selection, into);
    };
    list.shownKind = [this] { return accountTree_->GetSelectedFolderKind(); };
    // The counts for the shown view live in mailState_. This hook clears them, the next one moves
    // them by the given amounts, and the account tree reads them through its viewCounts hook.
    list.resetViewCounts = [this] { mailState_.ClearViewCounts(); };
    list.addViewCounts = [this](int32_t total, int32_t unread) { mailState_.MoveViewCounts(total, unread); };
    // Gives 0 as long as there is no check manager, so the list can ask before one exists.
    list.roundStart = [this] { return CheckManager ? CheckManager->RoundStart() : 0; };
    list.senderDisplay = [this] { return SenderDisplay; };
    list.listCleared = [this] {
        // Held rows belong to the list that goes; a new fill reads their records.
        WorkerCallbacks.DropHeldRows();
        // The next list's first row is shown afresh, whatever the preview held.
        preview_->Forget();
    };
    // Made ahead of the server commands, the worker reports and the account tree, which are all
    // handed this same object.
    messageList_ = std::make_unique<TMessageListPresenter>(
        *lvwMessageView, *MessageListModel,
        TMessageListPresenter::TSortMenu{.columns = mnuViewSortByColumn,
                                         .ascending = mnuViewSortByAsc,
                                         .descending = mnuViewSortByDesc,
                                         .menu = mnuViewSortBy},
        *this,
        std::move(list));

    TServerCommandsPresenter::THooks server;
    server.allows = [this](TCommand command) { return Allows(command); };
    server.selectedAccountId = [this] { return accountTree_->GetSelectedAccountId(); };
    server.selectedFolderKind = [this] { return accountTree_->GetSelectedFolderKind(); };
    // Unlike roundStart above, this dereferences CheckManager without a test, so the manager must
    // exist whenever the hook is called.
    server.checks = [this]() -> checking::TCheckAccounts& { return *CheckManager; };
    server.messageBox = [this](const std::string& text, const std::string& caption, platform::TMessageKind kind,
                               platform::TBoxButtons buttons) { return MessageBox(text, caption, kind, buttons); };
    server.updateToolbar = [this] { UpdateToolbar(); };
    // The order matters: the panel's visibility is settled first, activate then makes the central
    // layout recompute at once instead of at a later event, and the status pane is laid out last,
    // against the new sizes.
    server.statusBarShownOrHidden = [this] {
        UpdateCheckStatusPanelVisibility();
        centralWidget()->layout()->activate();
        LayoutCheckStatusPane();
    };
    // The result is taken by value and moved on, so the caller gives it up. The failures pointer
    // is passed through as it came.
    server.applyResult = [this](TCommandResult result, TWriteFailures* failures) {
        ApplyCommandResult(std::move(result), failures);
    };
    // Dereferences messageList_, so it must come after the list presenter's creation. The hooks
    // are moved in, which leaves server unusable afterwards.
    serverCommands_ = std::make_unique<TServerCommandsPresenter>(
        TServerCommandsPresenter::TControls{.window = this,
                                            .list = MessageListModel,
                                            .statusBar = stsbrMain,
                                            .progressPanel = pnlApplyFilters,
                                            .progress = prgbrApplyFilters,
                                            .cancel = btnApplyFiltersCancel,
                                            .showStatusBar = mnuViewShowStatusBar,
                                            .kill = actnMessageKill,
                                            .killButton = tlbtnKill,
                                            .killAllSpam = actnMessageKillAllSpam,
                                            .applyFilters = actnMessageApplyFilters,
                                            .applyFiltersButton = tlbtnApplyFilters,
                                            .applyFiltersToAll = actnMessageQuickOperateAllApplyFilters,
                                            .sendErrorMessage = actnMessageSendErrorMessage,
                                            .complain = actnMessageComplain,
                                            .forward = actnMessageForward,
                                            .retrieve = actnMessageRetrieve,
                                            .reportSpam = actnMessageReportSpam,
                                            .clearInboxOnServer = actnAccountAdvancedClearInboxOnServer},
        *messageList_, mailState_, dialogs_, std::move(server));

    TWorkerReportsPresenter::THooks reports;
    // The account and the folder kind are read from the tree at the moment of the call, so a
    // report that arrives after the user has changed nodes is compared with the new node.
    reports.shownNode = [this]() -> app::models::workercallbacks::TShownNode {
        return {.AccountId = accountTree_->GetSelectedAccountId(), .FolderKind = accountTree_->GetSelectedFolderKind()};
    };
    // Without a check manager the answer is false, because the test stops before the pointer is
    // used.
    reports.checking = [this] { return CheckManager && CheckManager->IsChecking(); };
    reports.removeRecordRows = [this](const TWorkerReportsPresenter::TRecordIds& records) {
        return RemoveRecordRows(records);
    };
    // Passes no failures argument, so ApplyCommandResult runs with its default, unlike the server
    // commands' hook of the same name.
    reports.applyResult = [this](TCommandResult result) { ApplyCommandResult(std::move(result)); };
    reports.showHeldLines = [this] { checkStatus_->ShowHeldLines(); };
    // WorkerCallbacks is the same object whose held rows the listCleared hook drops, so clearing
    // the list also affects what this presenter finds there.
    workerReports_ = std::make_unique<TWorkerReportsPresenter>(*this, WorkerCallbacks, mailState_, *MessageListModel,
                                                               *messageList_, std::move(reports));

    TUpdateChecks::THooks updates;
    updates.allows = [this](TCommand command) { return Allows(command); };
    updates.messageBox = [this](const std::string& text, const std::string& caption, platform::TMessageKind kind) {
        return MessageBox(text, caption, kind);
    };
    // Exit is switched through the window. The tray menu reads the enabled state of mnuFileExit
    // each time it opens.
    updates.enableExit = [this](bool enabled) { EnableExit(enabled); };
    updates.updateToolbar = [this] { UpdateToolbar(); };
    // Reads the flag anew on each call, so a shutdown that begins while an update check is under
    // way is seen.
    updates.shuttingDown = [this] { return shuttingDown_; };
    updates.busyBesidesUpdateCheck = [this] { return BusyBesidesUpdateCheck(); };
    // The start-up check is handed on to checkCommands_, created earlier in this method; checkAll
    // is passed along unchanged.
    updates.checkAtStartup = [this](bool checkAll) { checkCommands_->CheckAtStartup(checkAll); };
    // Takes the same schedule_ that the check commands were given, so both work on one schedule.
    updateChecks_ = std::make_unique<TUpdateChecks>(
        TUpdateChecks::TControls{.window = this,
                                 .checkForSoftUpdates = mnuHelpCheckForSoftUpdates,
                                 .checkForFilterUpdates = mnuHelpCheckForFiltersUpdates,
                                 .filterUpdatesButton = tlbtnFilterUpdates},
        dialogs_, schedule_, std::move(updates));

    TAccountTreePresenter::THooks tree;
    tree.accountInfo = [this](int32_t id) { return mailState_.AccountInfoOf(id); };
    tree.accountIds = [this] { return mailState_.AccountIds(); };
    // The total comes first and the unread count second, the same order as in addViewCounts. The
    // pair carries no names, so swapping them would go unnoticed by the compiler.
    tree.viewCounts = [this] { return std::make_pair(mailState_.ViewTotal(), mailState_.ViewUnread()); };
    // Empties the logs, the account infos and the schedule together, so that none keeps an entry
    // for an account the others have lost. The entry with id -1 and no record is added last, after
    // the clearing.
    tree.resetAccounts = [this] {
        AccountLogs.clear();
        mailState_.FreeAccountInfos();
        schedule_.RemoveAllAccounts();
        AddAccountInfo(-1, nullptr);
    };
    // Passes the address of the caller's record, which is good only as long as the caller keeps
    // that record.
    tree.addAccount = [this](const records::TAccountRecord& record) { AddAccountInfo(record.Id, &record); };
    tree.updatePreview = [this] { UpdatePreview(); };
    tree.updateToolbar = [this] { UpdateToolbar(); };
    // Created last, so from here on the hooks above that ask for the selected node can be called.
    // The read timer passed in is the one lvwMessageViewSelectItem starts and stops. StatusPanels
    // must already hold its first panel.
    accountTree_ = std::make_unique<TAccountTreePresenter>(
        TAccountTreePresenter::TControls{.tree = tvwAccountView,
                                         .model = AccountTreeModel,
                                         .folderView = lvwAccountFolderView,
                                         .folderModel = FolderViewModel,
                                         .messageView = lvwMessageView,
                                         .preview = pnlMessagePreview,
                                         .countsPanel = StatusPanels[0],
                                         .logPages = pgctrCheckStatus,
                                         .readTimer = tmrReaded},
        *messageList_, std::move(tree));
}

}  // namespace app
