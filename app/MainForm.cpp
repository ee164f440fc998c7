#include "app/MainForm.h"
#include "app/ServerCommandsPresenter.h"
#include "app/StartUp.h"
#include "app/AccountTreeDelegate.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <chrono>
#include <mutex>
#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "checking/ApplyFilters.h"
#include "app/Desktop.h"
#include "app/MessageViewModel.h"
#include "app/NewMailPromptForm.h"
#include "checking/CheckAccounts.h"
#include "checking/InboxUpdates.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/widgets/DialogProcs.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/HeldFolder.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/DataFile.h"
#include "records/RecordTexts.h"
#include "records/Log.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"
#include "records/widgets/ControlProcs.h"
#include "app/AppTexts.h"

using app::models::TAccountTreeModel;
using app::models::TDefaultSchedule;
using app::models::TMessageListModel;
namespace folders = app::models::folders;

using filtering::ReleaseFiltersDllProxy;

using records::AppInfo;
using records::DataFolderName;
using records::DescribeSender;
using records::InstanceMutexHandle;
using records::ReleaseInstanceMutex;
using records::FailureText;
using records::ReportToTroubleShootingLog;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;
using records::UpdateDownload;
using records::UpdateInfoMaxBytes;
using records::sUnableToWriteFile;

using filtering::widgets::CreateComplainToPopupMenu;
using filtering::widgets::SetComplainToMenu;

namespace app {

namespace {
// The account's name for a line about it; its number when the accounts
// file cannot tell.
std::string AccountName(int32_t id) {
    try {
        TAccountsFile accounts;
        TAccountRecord record;
        if (accounts.FindById(record, id)) return record.AccountName;
    } catch (const std::exception&) {
    }
    return std::to_string(id);
}
}  // namespace

TfrmMain* frmMain = nullptr;

namespace {
// A window whose start failed left a worker behind.
bool startLeftWorkersBehind = false;
}  // namespace

bool TfrmMain::StartLeftWorkersBehind() { return startLeftWorkersBehind; }

TfrmMain::TfrmMain(TDialogFactory& dialogs, QWidget* owner)
    : QMainWindow(owner),
      dialogs_(dialogs) {
    setObjectName("frmMain");
    try {
        CreateControls(*this);
        ConnectControls();
        auto checking = [this] { return CheckManager && CheckManager->IsChecking(); };
        checkStatus_ = std::make_unique<TCheckStatusPane>(
            TCheckStatusPane::TControls{
                .Pages = pgctrCheckStatus, .LogMenu = pmnuCheckStatus, .StatusBar = stsbrMain, .Panels = StatusPanels},
            TCheckStatusPane::THooks{.LogEditOf = [this](int32_t id) -> std::optional<QPlainTextEdit*> {
                                         const auto found = AccountLogs.find(id);
                                         if (found == AccountLogs.end()) return std::nullopt;
                                         return found->second->LogEdit;
                                     },
                                     .Checking = checking,
                                     .HeldChangesDue =
                                         [this] {
                                             if (workerReports_) workerReports_->ScheduleHeldChanges();
                                         },
                                     .MenuOpening = [this] { pmnuCheckStatusPopup(); }});
        tray_ = std::make_unique<TTrayPresenter>(
            this, tiMain, pmnuTrayIcon,
            TTrayPresenter::TPictures{.Normal = imglstTrayIcon_,
                                      .NormalChecking = imglstTrayIconNormalChecking_,
                                      .SuspendedChecking = imglstTrayIconSuspendedChecking_,
                                      .HasNewMail = imglstTrayIconHasNewMail_},
            TTrayPresenter::THooks{.AutoCheckOff = [this] { return checkCommands_->IsAutoCheckOff(); },
                                   .Checking = checking});
        newMailPrompts_ = std::make_unique<TNewMailPrompts>(*this, *tray_);
        preview_ = std::make_unique<TPreviewPane>(
            TPreviewPane::TControls{
                .Caption = pnlMessageTitle,
                .Captions = {lblFromTitle, lblFrom, lblToTitle, lblTo, lblCcTitle, lblCc, lblSubjectTitle, lblSubject},
                .Text = rchedtMessagePreview,
                .ShowMessageDetails = pmnuMessagePreviewShowMessageDetails,
                .HtmlAsText = pmnuMessagePreviewHTMLShowAsFormattedMessageText,
                .ShowNextContentType = pmnuMessagePreviewShowNextContentType,
                .Menu = pmnuMessagePreview,
                .ViewHtmlAsText = mnuViewPreviewHTMLShowAsFormattedMessageText,
                .Window = this},
            TPreviewPane::THooks{
                .ReadRecord = [this](int32_t id, int32_t position, uint8_t fields,
                                     filtering::TMessageRecord& into) {
                    return mailState_.ReadRecord(id, position, fields, into);
                },
                .FirstSelected = [this]() -> std::optional<TMessageItemData> {
                    const int row = messageList_->FirstSelectedRow();
                    if (row < 0) return std::nullopt;
                    return MessageListModel->Row(row).Data;
                },
                .SenderDisplay = [this] { return SenderDisplay; },
                .Updated = [this] { UpdateToolbar(); },
                .WriteChosenPart = [this](int32_t id, int32_t position, uint16_t part, std::string& failedFile) {
                    if (!mailState_.AccountInfoOf(id)) return false;
                    const TCommandResult written = mailState_.WriteChosenPart(id, position, part);
                    if (written.FailedFiles.empty()) return true;
                    failedFile = written.FailedFiles.front();
                    return false;
                }});
        ClearPreview();
        TAccountsFile accounts;
        CheckManager = std::make_unique<checking::TCheckAccounts>(accounts);
        // No check starts into a data folder that is no longer the one the
        // start locked, whoever asks for it.
        CheckManager->SetStartGuard([this] { return WatchDataFolder(); });
        // A file that vanished with the data folder tells no error of its
        // own: the folder's end tells why.
        records::SetDataFolderWatch([this] { return WatchDataFolder(); });
        pmnuComplainTo = CreateComplainToPopupMenu(this);
        pmnuComplainTo->setObjectName("pmnuComplainTo");
        SetComplainToMenu(pmnuComplainTo);
        CreatePresenters();
        // The engine's callbacks go to the collaborators that do the work.
        checking::SetWindowServices({.mailState = workerReports_.get(),
                                     .log = checkStatus_.get(),
                                     .newMail = newMailPrompts_.get(),
                                     .checkLimits = this});
        Init(accounts);
    } catch (...) {
        AbandonStart();
        throw;
    }
    // Only a whole window is known to the rest of the program.
    frmMain = this;
}

void TfrmMain::NoteLeftBehind() {
    if (CheckManager)
        for (const int32_t id : CheckManager->LeftBehind())
            if (std::find(leftBehindChecks_.begin(), leftBehindChecks_.end(), id) == leftBehindChecks_.end())
                leftBehindChecks_.push_back(id);
    checksLeftBehind_ = checksLeftBehind_ || !leftBehindChecks_.empty() || checking::TApplyFiltersJob::LeftBehind() ||
                        (updateChecks_ && updateChecks_->LeftBehind());
}

void TfrmMain::AbandonStart() {
    // What the start set going stops, and nothing keeps a pointer to this
    // window; the files are left as the start found them (no shut-down).
    shutdownDone_ = true;
    shuttingDown_ = true;
    if (tmrCheck) tmrCheck->stop();
    if (tmrDataFolder) tmrDataFolder->stop();
    RunShutdownStep([this] {
        if (CheckManager) CheckManager->StopAllAndWait();
    });
    RunShutdownStep([this] {
        if (updateChecks_) updateChecks_->Wait();
    });
    NoteLeftBehind();
    SetComplainToMenu(nullptr);
    records::SetDataFolderWatch(nullptr);
    if (checking::CheckLimitServices() == this) checking::SetWindowServices({});
    if (checksLeftBehind_) {
        // A worker left behind may still reach the manager's threads, the
        // plug-in and the folders held: the manager is kept, and the start's
        // end ends the process before anything else goes
        // (StartLeftWorkersBehind).
        startLeftWorkersBehind = true;
        static_cast<void>(CheckManager.release());
    } else {
        RunShutdownStep([this] { CheckManager.reset(); });
    }
    DetachHandlers();
}

TfrmMain::~TfrmMain() {
    // The program shuts down before the window's end; when it did not, no
    // box can be answered any more: failures go to the trouble-shooting log.
    shutdownTells_ = false;
    Shutdown();
    DetachHandlers();
    SetComplainToMenu(nullptr);
    records::SetDataFolderWatch(nullptr);
    if (checking::CheckLimitServices() == this) checking::SetWindowServices({});
    if (frmMain == this) frmMain = nullptr;
}

// ---------------------------------------------------------------------------
// Start

void TfrmMain::Init(TAccountsFile& accounts) {
    Initializing = true;
    setWindowTitle(platform::StoredTextToQString(AppInfo.ProductName));
    const QFont iconFont = QApplication::font("QAbstractItemView");
    for (QWidget* widget : std::initializer_list<QWidget*>{tvwAccountView, lvwMessageView, lvwAccountFolderView,
                                                            rchedtMessagePreview})
        widget->setFont(iconFont);
    tlbtnOptions->setVisible(Desktop().ScreenWidth() > 800);
    TSettings settings;
    if (settings.GetAutoCheckForSoftUpdates() || settings.GetAutoCheckForFilterUpdates()) updateChecks_->Start();
    LoadCheckSettings(settings);
    tray_->SetHidden(settings.GetMinimizeOnStartup() && Desktop().TrayAvailable());
    PlaceWindow();
    if (int width = settings.GetAccountViewWidth(); width > 0) spltrMessagesLeft->setSizes({width, 600});
    messageList_->LoadSortOrder(settings);
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n)
        if (int width = settings.GetMessageViewColWidth(n); width > 0) lvwMessageView->header()->resizeSection(n, width);
    SetFontSize(settings.GetFontSize());
    if (settings.GetMessageViewColWidth(TMessageListModel::colDate) <= 0)
        lvwMessageView->header()->resizeSection(TMessageListModel::colDate, DefaultDateColumnWidth());
    ApplyViewSettings();
    checkCommands_->BuildCheckMenus(accounts);
    checkCommands_->BuildProgramMenus();
    tmrReaded->setInterval(settings.GetAutoMarkAsReadAfterSeconds() * 1000);
    accountTree_->BuildAccountTree(accounts);
    TrayStarting();
    if (Desktop().TrayAvailable()) tiMain->show();
    mailState_.LoadCounters(accounts);
    accountTree_->BuildNodeTexts(accounts);
    if (settings.GetAccountViewWidth() <= 0) spltrMessagesLeft->setSizes({DefaultAccountViewWidth(), 600});
    accountTree_->SelectNodeByIndex(settings.GetShowFolderOnStartup());
    accountTree_->ShowSelectedNode(accounts);
    UpdateToolbar();
    EnableTrayMenu(true);
    tray_->Update(false);
    schedule_.RestartDefaultCountdown();
    if (!checkCommands_->IsAutoCheckOff()) tmrCheck->start();
    tmrDataFolder->start();
    checkCommands_->ShowNextCheckTime();
    if (!UpdateCheckRunning()) checkCommands_->CheckAtStartup(settings.GetCheckAllOnStartup());
    Initializing = false;
}

void TfrmMain::LoadCheckSettings(TSettings& settings) {
    MarkReadOnView = settings.GetAutoMarkAsRead();
    TDefaultSchedule defaults;
    defaults.TimeCheck = settings.GetTimeCheck();
    defaults.IntervalMinutes = settings.GetIntervalMinutes();
    defaults.CheckAtSpecifiedTime = settings.GetCheckAtSpecifiedTime();
    defaults.SpecifiedTimes = settings.GetSpecifiedTimes();
    schedule_.SetDefaults(defaults, settings.GetSuspend());
    CheckThreadLimit = settings.GetMaxCheckingThreadCount();
    mailState_.SetOpenInboxLimit(settings.GetMaxOpenedInboxFileCount());
    SenderDisplay = static_cast<uint8_t>(settings.GetShowEmailAddressItemType());
}

void TfrmMain::ApplyOptions(bool inboxRecentChanged, bool killedRecentChanged) {
    TSettings settings;
    LoadCheckSettings(settings);
    tmrReaded->setInterval(settings.GetAutoMarkAsReadAfterSeconds() * 1000);
    checkCommands_->UpdateCheckTimer();
    SetFontSize(settings.GetFontSize());
    ApplyViewSettings();
    // A shown recent view whose rule changed is filled again.
    const int kind = accountTree_->GetSelectedFolderKind();
    if ((kind == folders::fkInboxRecent && inboxRecentChanged) || (kind == folders::fkKilledRecent && killedRecentChanged))
        RefreshMessageList();
}

void TfrmMain::RefreshMessageList() { accountTree_->ShowSelectedNodeWithFile(); }

// ---------------------------------------------------------------------------
// Layout and display

void TfrmMain::mnuViewShowPreviewPaneClick() {
    ViewSwitch([this] {
        const bool on = mnuViewShowPreviewPane->isChecked();
        TSettings().SetShowPreview(on);
        pnlMessagePreview->setVisible(on);
    });
}

void TfrmMain::mnuViewShowCheckStatusPaneClick() {
    ViewSwitch([this] {
        const bool on = mnuViewShowCheckStatusPane->isChecked();
        TSettings().SetShowCheckStatus(on);
        pgctrCheckStatus->setVisible(on);
        UpdateCheckStatusPanelVisibility();
    });
}

void TfrmMain::mnuViewToolbarShowClick() {
    ViewSwitch([this] {
        const bool on = mnuViewToolbarShow->isChecked();
        TSettings().SetShowToolbar(on);
        clbrMain->setVisible(on);
    });
}

void TfrmMain::mnuViewToolbarShowTextClick() {
    ViewSwitch([this] {
        const bool on = mnuViewToolbarShowText->isChecked();
        TSettings().SetShowToolbarCaptions(on);
        ApplyToolbarCaptions(on);
    });
}

void TfrmMain::mnuViewShowStatusBarClick() {
    ViewSwitch([this] {
        const bool on = mnuViewShowStatusBar->isChecked();
        TSettings().SetShowStatusBar(on);
        // A re-filtering run keeps it until the run ends: its Cancel is there.
        stsbrMain->setVisible(on || (serverCommands_ && serverCommands_->ApplyingFilters()));
        UpdateCheckStatusPanelVisibility();
    });
}

void TfrmMain::mnuViewPreviewShowPaneCaptionClick() {
    const bool on = mnuViewPreviewShowPaneCaption->isChecked();
    TSettings().SetShowPreviewPaneCaption(on);
    pnlMessageTitle->setVisible(on);
}

void TfrmMain::mnuViewPreviewShowMessageDetailsClick() {
    const bool on = mnuViewPreviewShowMessageDetails->isChecked();
    TSettings().SetShowPreviewMessageDetails(on);
    const bool shownWithDetails = pmnuMessagePreviewShowMessageDetails->data().toInt() == 1;
    if (shownWithDetails != on) UpdatePreview();
}

void TfrmMain::mnuViewSenderShowNameClick() {
    auto* item = qobject_cast<QAction*>(sender());
    if (!item) return;
    SenderDisplay = static_cast<uint8_t>(item->data().toInt());
    TSettings().SetShowEmailAddressItemType(static_cast<int8_t>(SenderDisplay));
    RefreshMessageList();
}

void TfrmMain::mnuViewRefreshClick() { RefreshMessageList(); }

void TfrmMain::mnuToolsLaunchOnWindowsStartupClick() {
    const bool on = mnuToolsLaunchOnWindowsStartup->isChecked();
    // A failed change is told; the mark shows the truth.
    std::string failure;
    if (TSettings().SetLaunchOnStartup(on, failure)) return;
    mnuToolsLaunchOnWindowsStartup->setChecked(!on);
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, failure);
}

void TfrmMain::mnuToolsMinimizeOnStartupClick() {
    TSettings().SetMinimizeOnStartup(mnuToolsMinimizeOnStartup->isChecked());
}

void TfrmMain::mnuToolsPopupMessageBoxWhenNewMailComesClick() {
    TSettings().SetPopupMessageBoxWhenNewMailComes(mnuToolsPopupMessageBoxWhenNewMailComes->isChecked());
}

void TfrmMain::spltrMessageViewBottomMoved() {
    TSettings settings;
    SavePreviewPaneHeight(settings);
}

void TfrmMain::spltrAccountsMessagesBottomMoved() {
    TSettings settings;
    SaveCheckStatusPaneHeight(settings);
    LayoutPreviewPane();
}

platform::TBoxAnswer TfrmMain::MessageBox(const std::string& text, const std::string& caption,
                                          platform::TMessageKind kind, platform::TBoxButtons buttons,
                                          int defaultButton) {
    MessageBoxOpen = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{MessageBoxOpen};
    return platform::UiHooks().AskMessage(kind, caption, text, buttons, defaultButton);
}

void TfrmMain::EnableExit(bool enabled) {
    // The close box is refused in closeEvent while Exit is greyed. The window
    // flags stay as they are: changing them on a shown window re-creates the
    // native window, which the window manager unmaps, maps and moves, and
    // which takes the focus, at every check.
    exitEnabled_ = enabled;
    mnuFileExit->setEnabled(enabled);
    pmnuTrayIconExit->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Tray and closing

void TfrmMain::HideToTray() {
    if (!Desktop().TrayAvailable()) {
        showMinimized();
        return;
    }
    // Only hidden: changing the window state of a hidden window maps its
    // native window again under a real window manager, which then shows an
    // empty frame. A minimised window keeps that mark until it is restored.
    hide();
    tiMainMinimize();
}

void TfrmMain::tiMainMinimize() { tray_->SetHidden(true); }

void TfrmMain::tiMainClick() {
    // Not while the options dialog runs.
    if (tray_->Hidden() && tray_->MenuEnabled() && !OptionsOpen) tiMainRestore();
}

void TfrmMain::tiMainRestore() {
    tray_->SetHidden(false);
    RefreshTrayState();
    if (frmNewMailPrompt) frmNewMailPrompt->close();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::mnuFilePasswordClick() { dialogs_.Password(this); }

void TfrmMain::mnuFileCloseClick() { HideToTray(); }

void TfrmMain::mnuFileExitClick() { close(); }

void TfrmMain::ForceClose() {
    forceClose_ = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // While the shut-down runs (it waits for the checks, processing events)
    // nothing may close the window under it; while Exit is greyed only the
    // fatal error and the end of the session close it.
    if (shuttingDown_ || (!exitEnabled_ && !forceClose_)) {
        event->ignore();
        return;
    }
    event->accept();
    QApplication::quit();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutPanes();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The panes follow their areas' sizes as the layouts settle: the log pane
    // the client area's, the preview pane the message area's.
    if (event->type() == QEvent::Resize) {
        if (watched == spltrAccountsMessagesBottom)
            LayoutCheckStatusPane();
        else if (watched == spltrMessageViewBottom)
            LayoutPreviewPane();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!isMinimized()) shownOnce_ = true;
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized()) shownOnce_ = true;
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && Desktop().TrayAvailable()) {
        // The minimise button hides the window into the tray.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) HideToTray();
        });
    }
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        checkStatus_->ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    const bool handled = QMainWindow::event(event);
    // Looked at when the window shows and when the window system has placed
    // it (a state change comes before the geometry of the new state).
    if (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)
        FitFrameOnce();
    return handled;
}

// ---------------------------------------------------------------------------
// Shut-down

void TfrmMain::RunShutdownStep(const std::function<void()>& step) {
    // A step that fails is told and passed over: the rest of the shut-down
    // still runs and the program still ends. The trouble-shooting log keeps
    // it too: at the session's end nobody sees a box.
    const auto logged = [this, &step] {
        try {
            step();
        } catch (...) {
            shutdownFailed_ = true;
            ReportToTroubleShootingLog({}, std::current_exception(), false);
            throw;
        }
    };
    if (shutdownTells_) {
        RunTellingErrors(logged);
        return;
    }
    try {
        logged();
    } catch (...) {
        // In the log only.
    }
}

void TfrmMain::ShowShutdownError(const std::string& text) {
    shutdownFailed_ = true;
    ReportToTroubleShootingLog({}, text, false);
    if (shutdownTells_) platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, text);
}

std::optional<platform::THeldFolderPlace> TfrmMain::FolderOutOfPlace() const {
    // The data folder first: a mail folder that went with it is told with it.
    for (const std::string& folder : {records::HeldDataFolderName(), records::HeldMailFolderName()}) {
        platform::THeldFolderPlace place = platform::HeldFolderPlace(folder);
        if (place.kind != platform::THeldFolderPlace::InPlace) return place;
    }
    return std::nullopt;
}

bool TfrmMain::DataFolderInPlace() const { return !dataFolderGone_ && !FolderOutOfPlace(); }

bool TfrmMain::WatchDataFolder() {
    if (DataFolderInPlace()) return true;
    if (!dataFolderGone_)
        if (const auto out = FolderOutOfPlace()) movedFolder_ = out->name;
    if (!std::exchange(dataFolderGone_, true) && !shutdownDone_)
        QMetaObject::invokeMethod(this, &TfrmMain::EndOnMovedDataFolder, Qt::QueuedConnection);
    return false;
}

namespace {
// A box, a dialog or a menu is open: its own event loop waits for the user,
// however long that takes.
bool UserWindowOpen() { return QApplication::activeModalWidget() || QApplication::activePopupWidget(); }

// Closes every one, the topmost first, as Cancel or Escape would but without
// asking anything: a dialog ends rejected (what it changed is not saved), a
// box with the answer of its close button, a menu with nothing chosen. Each
// one's loop returns once the code that opened it is reached again.
void CloseUserWindows() {
    QWidget* closed = nullptr;
    while (QWidget* window = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                              : QApplication::activeModalWidget()) {
        if (window == closed) break;  // it would not close
        closed = window;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->done(QDialog::Rejected);
        else
            window->close();
    }
}
}  // namespace

void TfrmMain::EndOnMovedDataFolder() {
    if (shutdownDone_ || endRun_) return;
    // From the main loop only: any wait that serves events (a check's start
    // waiting for its files, the update check's end, a download, a box or
    // dialog) could run this step, and would carry on after it. Until that
    // wait has returned the step looks again shortly; meanwhile no check
    // starts (the start guard says no). A wait for a worker is bounded; a
    // box, dialog or menu waits for the user: the user is told now, over it,
    // and it is closed, so that its loop returns and nothing it changed is
    // saved into the folder that moved.
    if (!platform::AtMainLoopLevel()) {
        if (UserWindowOpen()) {
            if (!endTold_) TellMovedDataFolder();
            CloseUserWindows();
        }
        QTimer::singleShot(EndRetryMs, this, &TfrmMain::EndOnMovedDataFolder);
        return;
    }
    endRun_ = true;
    // No check starts any more and what runs is asked to stop; the
    // shut-down waits for it after the main loop.
    tmrCheck->stop();
    tmrDataFolder->stop();
    if (serverCommands_) serverCommands_->StopApplyFilters();
    if (CheckManager) CheckManager->StopAllChecks();
    if (!endTold_) TellMovedDataFolder();
    // Every event loop ends, as at the session's end.
    QCoreApplication::exit(0);
}

void TfrmMain::TellMovedDataFolder() {
    endTold_ = true;
    // As it is now; a folder put back meanwhile is told as the one met.
    const auto out = FolderOutOfPlace();
    platform::THeldFolderPlace place =
        out ? *out : platform::HeldFolderPlace(movedFolder_.empty() ? records::HeldDataFolderName() : movedFolder_);
    const bool mail = place.name == records::HeldMailFolderName();
    std::string text;
    switch (place.kind) {
    case platform::THeldFolderPlace::Deleted:
        text = platform::FmtLoadStr(mail ? sMailFolderDeleted : sDataFolderDeleted, {place.name, AppInfo.ProductName});
        break;
    case platform::THeldFolderPlace::Moved:
        text = platform::FmtLoadStr(mail ? sMailFolderMoved : sDataFolderMoved,
                                    {place.name, AppInfo.ProductName, place.now});
        break;
    default:  // a mount over its name, a file system detached, or put back meanwhile
        text = platform::FmtLoadStr(mail ? sMailFolderUnreachable : sDataFolderUnreachable,
                                    {place.name, AppInfo.ProductName});
        break;
    }
    ShowShutdownError(text);
}

void TfrmMain::Shutdown() {
    if (shutdownDone_) return;
    shutdownDone_ = true;
    shuttingDown_ = true;
    tmrCheck->stop();
    tmrDataFolder->stop();
    // A folder moved at the last moment is told now. The end writes into the
    // folder held, wherever it is, as any end does (its counters with the
    // marks of a clean close); into a deleted one it writes nothing.
    if (!WatchDataFolder() && !endTold_) TellMovedDataFolder();
    const bool writes = platform::HeldFolderPlace(records::HeldDataFolderName()).kind != platform::THeldFolderPlace::Deleted;
    const bool mailWrites = writes && platform::HeldFolderPlace(records::HeldMailFolderName()).kind !=
                                          platform::THeldFolderPlace::Deleted;
    const auto writing = [this, writes](const std::function<void()>& step) {
        if (writes) RunShutdownStep(step);
    };
    // The counters and the exit maintenance go into the mail folder held.
    const auto writingMail = [this, mailWrites](const std::function<void()>& step) {
        if (mailWrites) RunShutdownStep(step);
    };
    // A re-filtering run stops before its files are packed or closed.
    if (serverCommands_) serverCommands_->StopApplyFilters();
    RunShutdownStep([this] {
        // The run's failed writes get their box, or only the log when
        // nobody can answer one.
        const std::unique_ptr<TWriteFailures> failures =
            serverCommands_ ? serverCommands_->TakeApplyFiltersFailures() : nullptr;
        if (!failures) return;
        if (shutdownTells_) {
            failures->Show();
        } else if (const std::string text = failures->TakeText(); !text.empty()) {
            ShowShutdownError(text);
        }
    });
    writing([this] { SaveLayout(tray_->Hidden()); });
    RunShutdownStep([this] { TrayExiting(); });
    RunShutdownStep([this] {
        if (CheckManager) CheckManager->StopAllAndWait();
    });
    RunShutdownStep([this] {
        if (updateChecks_) updateChecks_->Wait();
    });
    // A worker that did not end is left behind: the program ends without it,
    // and says so.
    NoteLeftBehind();
    for (const int32_t id : leftBehindChecks_)
        ShowShutdownError(platform::FmtLoadStr(sCheckLeftBehind, {AccountName(id), AppInfo.ProductName}));
    if (checking::TApplyFiltersJob::LeftBehind())
        ShowShutdownError(platform::FmtLoadStr(sApplyFiltersLeftBehind, {AppInfo.ProductName}));
    if (updateChecks_ && updateChecks_->LeftBehind())
        ShowShutdownError(platform::FmtLoadStr(sUpdateCheckLeftBehind, {AppInfo.ProductName}));
    if (checksLeftBehind_) {
        // A worker left behind may still hold its account's mail files (and
        // the files' open lock), the plug-in and the folders held: those stay
        // with the process, which ends before the window's end, and those
        // files are found as after a crash (their counters are counted again
        // at the next start). Every other account's counters and clean close
        // are written as at any end, when the open lock comes free in time
        // (a worker stuck while it holds it keeps every file from closing).
        // The exit maintenance waits for the next end.
        writingMail([this] {
            std::vector<int32_t> kept = leftBehindChecks_;
            const std::vector<int32_t> run = checking::TApplyFiltersJob::LeftBehindAccounts();
            kept.insert(kept.end(), run.begin(), run.end());
            records::TLock& lock = records::MailFilesOpenLock();
            uint32_t start = platform::GetTickCount();
            while (!lock.TryEnter()) {
                if (platform::MsSince(start) >= LeftBehindLockWaitMs) {
                    ReportToTroubleShootingLog({}, platform::LoadStr(sCountersNotSaved), false);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const std::lock_guard entered(lock, std::adopt_lock);
            mailState_.SaveAndCloseAllBut(kept);
        });
        return;
    }
    RunShutdownStep([this] {
        accountTree_->ClearAccountTree(true);
        messageList_->ClearMessageList(true);
    });
    writingMail([this] { mailState_.SaveCounters(); });
    writingMail([this] {
        // The exit maintenance, each file a step of its own.
        const auto step = [this](const std::function<void()>& run) { RunShutdownStep(run); };
        for (const std::string& file : mailState_.CompactFiles(step))
            ShowShutdownError(platform::FmtLoadStr(sUnableToWriteFile, {file}));
    });
    RunShutdownStep([this] {
        AccountLogs.clear();
        mailState_.FreeAccountInfos();
        schedule_.RemoveAllAccounts();
    });
    RunShutdownStep([this] { CheckManager.reset(); });
    RunShutdownStep([] { ReleaseFiltersDllProxy(); });
    ReleaseInstanceMutex();
}

// ---------------------------------------------------------------------------
// Exceptions

void TfrmMain::aeMainException(QObject* sender, std::exception_ptr exception) {
    const bool checking = CheckManager && CheckManager->IsChecking();
    ReportToTroubleShootingLog(DescribeSender(sender), exception, checking);
    // A write that failed because the data folder went: its end tells that.
    if (!WatchDataFolder()) return;
    platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, FailureText(exception));
}

}  // namespace app
