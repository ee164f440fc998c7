// The message list and the preview pane.
#include "app/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "app/models/MessagePreview.h"
#include "app/models/MessageTexts.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"
#include "app/AppTexts.h"

using app::models::IsPictureColumn;
using app::models::kMessageColumns;
using app::models::TFolderViewModel;
using app::models::TMessageItemData;
using app::models::TMessageColumn;
using app::models::TMessageListModel;
namespace folders = app::models::folders;
namespace messagetexts = app::models::messagetexts;
namespace preview = app::models::preview;

using filtering::ReadHeaderAndParts;
using filtering::TMessageRecord;

using records::TSettings;

using namespace folders;

namespace app {

// Works in two passes. Objects carrying the hook name are deleted first, and the second search is
// made afresh, so it can't return a pointer to a deleted hook. findChildren is recursive, so
// nested controls are reached too.
void TfrmMain::DetachHandlers() {
    for (QObject* hook : findChildren<QObject*>(kEventHookName)) delete hook;
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        // With a null signal and a null method this drops all connections from the child to the
        // window, while its connections to other receivers stay.
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Selection

void TfrmMain::lvwMessageViewSelectItem() {
    // While SelectingRows is set, the preview, the tool bar and the timer stay untouched.
    if (SelectingRows) return;
    const int row = messageList_->FirstSelectedRow();
    // With nothing selected, a pending timer must not run out for a row that is no longer chosen.
    if (row < 0) {
        tmrReaded->stop();
        return;
    }
    // Rows taken out of a selection below its first row leave the preview
    // as it is: a run of kills through a large selection would lay the same
    // text out again for every row.
    const TMessageItemData& first = MessageListModel->Row(row).Data;
    // A message is recognised by account id and record position together, not by its row number,
    // which shifts when rows above it go.
    if (preview_->Shows(first.AccountId, first.RecordPos))
        UpdateToolbar();
    else
        UpdatePreview();
    const bool unread = MessageListModel->Row(row).Data.ReadFlag == 0;
    // Starting a QTimer that is already running restarts it, so each selection change on an unread
    // message begins the full interval again.
    if (MarkReadOnView && isActiveWindow() && !isMinimized() && !tray_->Hidden() && unread)
        tmrReaded->start();
    else
        tmrReaded->stop();
}

void TfrmMain::lvwMessageViewContextPopup(const QPoint& point) {
    pmnuMessageView->popup(lvwMessageView->viewport()->mapToGlobal(point));
}

// ---------------------------------------------------------------------------
// Preview (TPreviewPane)

void TfrmMain::UpdatePreview() { preview_->Update(); }

void TfrmMain::ClearPreview() { preview_->Clear(); }

}  // namespace app
