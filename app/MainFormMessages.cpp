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

void TfrmMain::DetachHandlers() {
    for (QObject* hook : findChildren<QObject*>(kEventHookName)) delete hook;
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

// ---------------------------------------------------------------------------

void TfrmMain::lvwMessageViewColumnClick(int column) { messageList_->SortByClickedColumn(column); }

void TfrmMain::mnuViewSortByFriendClick() {
    if (auto* item = qobject_cast<QAction*>(sender())) messageList_->SortByColumn(item->data().toInt());
}

void TfrmMain::mnuViewSortByAscClick() {
    if (auto* item = qobject_cast<QAction*>(sender()))
        messageList_->SortInDirection(static_cast<uint8_t>(item->data().toInt()));
}

void TfrmMain::mnuViewSortByClick() { messageList_->ShowSortOrder(mnuViewSortByColumn, mnuViewSortByAsc, mnuViewSortByDesc); }

// ---------------------------------------------------------------------------
// Selection

void TfrmMain::lvwMessageViewSelectItem() {
    if (SelectingRows) return;
    const int row = messageList_->FirstSelectedRow();
    if (row < 0) {
        tmrReaded->stop();
        return;
    }
    // Rows taken out of a selection below its first row leave the preview
    // as it is: a run of kills through a large selection would lay the same
    // text out again for every row.
    const TMessageItemData& first = MessageListModel->Row(row).Data;
    if (preview_->Shows(first.AccountId, first.RecordPos))
        UpdateToolbar();
    else
        UpdatePreview();
    const bool unread = MessageListModel->Row(row).Data.ReadFlag == 0;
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

void TfrmMain::ShowMessagePreview(int32_t accountId, int32_t position, bool details, bool htmlAsText) {
    preview_->Show(accountId, position, details, htmlAsText);
}

// The controls lay the caption out before the pane exists.
void TfrmMain::PlaceCaptionLabels() {
    if (preview_) preview_->PlaceCaptionLabels();
}

void TfrmMain::rchedtMessagePreviewEnter() { preview_->PaintCaption(true); }

void TfrmMain::rchedtMessagePreviewExit() { preview_->PaintCaption(false); }

void TfrmMain::pnlMessageTitleClick() {
    if (rchedtMessagePreview->isVisible()) rchedtMessagePreview->setFocus();
}

void TfrmMain::pmnuMessagePreviewPopup() {
    const int detailsState = pmnuMessagePreviewShowMessageDetails->data().toInt();
    pmnuMessagePreviewShowMessageDetails->setEnabled(detailsState != 2);
    pmnuMessagePreviewShowMessageDetails->setChecked(detailsState == 1);
    pmnuMessagePreviewShowNextContentType->setEnabled(detailsState == 0 &&
                                                      rchedtMessagePreview->property("Tag").toInt() > 1);
    QAction* html = pmnuMessagePreviewHTMLShowAsFormattedMessageText;
    const int htmlState = html->data().toInt();
    bool enabled = false;
    const int row = messageList_->FirstSelectedRow();
    if (htmlState != 2 && row >= 0) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        TMessageRecord record;
        if (mailState_.ReadRecord(data.AccountId, data.RecordPos, ReadHeaderAndParts, record))
            enabled = preview::HtmlItemApplies(record, detailsState == 1);
    }
    html->setEnabled(enabled);
    html->setChecked(enabled && htmlState == 1);
}

void TfrmMain::pmnuMessagePreviewShowMessageDetailsClick() {
    const int row = messageList_->FirstSelectedRow();
    if (row < 0) return;
    // A triggered checkable item has flipped its mark already.
    const TMessageItemData data = MessageListModel->Row(row).Data;
    ShowMessagePreview(data.AccountId, data.RecordPos, pmnuMessagePreviewShowMessageDetails->isChecked(),
                       pmnuMessagePreviewHTMLShowAsFormattedMessageText->isChecked());
}

void TfrmMain::pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick() {
    const int row = messageList_->FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = MessageListModel->Row(row).Data;
    ShowMessagePreview(data.AccountId, data.RecordPos, pmnuMessagePreviewShowMessageDetails->isChecked(),
                       pmnuMessagePreviewHTMLShowAsFormattedMessageText->isChecked());
}

void TfrmMain::pmnuMessagePreviewShowNextContentTypeClick() {
    const int row = messageList_->FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = MessageListModel->Row(row).Data;
    if (!mailState_.AccountInfoOf(data.AccountId)) return;
    const int chosen = pmnuMessagePreviewShowNextContentType->data().toInt();
    const uint16_t next =
        preview::NextContentPart(static_cast<uint16_t>(std::max(chosen, 0)), rchedtMessagePreview->property("Tag").toInt());
    const TCommandResult written = mailState_.WriteChosenPart(data.AccountId, data.RecordPos, next);
    if (!written.FailedFiles.empty()) {
        const std::string text = platform::FmtLoadStr(records::sUnableToWriteFile, {written.FailedFiles.front()});
        records::ShowMessageWhenUnlocked(platform::TMessageKind::Error, text);
        return;
    }
    ShowMessagePreview(data.AccountId, data.RecordPos, pmnuMessagePreviewShowMessageDetails->data().toInt() == 1,
                       pmnuMessagePreviewHTMLShowAsFormattedMessageText->data().toInt() == 1);
}

void TfrmMain::mnuViewPreviewHTMLShowAsFormattedMessageTextClick() {
    const bool on = mnuViewPreviewHTMLShowAsFormattedMessageText->isChecked();
    TSettings().SetHTMLShowAsFormattedMessageText(on);
    const int state = pmnuMessagePreviewHTMLShowAsFormattedMessageText->data().toInt();
    if ((state == 0 && on) || (state == 1 && !on)) UpdatePreview();
}

}  // namespace app
