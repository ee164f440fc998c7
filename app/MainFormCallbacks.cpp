// What the check workers report: the four inbox callbacks. The file changes
// are the shared ones of TInboxUpdates (a position with no live record raises
// before anything changes); the window then moves its counters and shows the
// change in the captions, the folder view, the list and the status bar. While
// a check runs the showing is held and done for many changes at once.
#include "app/MainForm.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "checking/InboxUpdates.h"
#include "platform/QtText.h"

using filtering::MessageStatusKilled;
using filtering::MessageStatusToFolder;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using namespace folders;

void TfrmMain::CountMessages(int32_t id, int status, int32_t total, int32_t unread) {
    for (int32_t owner : {id, int32_t{-1}}) {
        TAccountInfo* info = AccountInfoOf(owner);
        if (!info || status < 0 || status > 2) continue;
        info->TotalCount[static_cast<size_t>(status)] += total;
        info->UnreadCount[static_cast<size_t>(status)] += unread;
    }
}

bool TfrmMain::ShownViewConcerns(int32_t accountId) const {
    const int32_t shown = GetSelectedAccountId();
    return shown == -1 || shown == accountId;
}

void TfrmMain::AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record) {
    checking::TInboxUpdates::AddNewMessage(inbox, record);
    const int s = MessageStatusToFolder(record.GetStatus());
    CountMessages(accountId, s, 1, 1);
    ShowCaptionLater(accountId);
    const int k = ShownViewConcerns(accountId) ? GetSelectedFolderKind() : -2;
    if (k == fkAccount) {
        ShowCountsLater(true);
    } else if (k != -2 && KindTakesNewRecord(k, static_cast<uint8_t>(s), record.kind)) {
        HeldRows.push_back(MakeMessageRow(accountId, record));
        if (IsView(k)) {
            ++ViewTotal;
            ++ViewUnread;
        }
        ShowCountsLater(false);
    }
    ScheduleHeldChanges();
}

void TfrmMain::RemoveMessageRow(int32_t accountId, int32_t position, bool unread) {
    if (!DropHeldRow(accountId, position)) {
        const int row = MessageListModel->FindRow(accountId, position);
        if (row < 0) return;
        MessageListModel->RemoveRows({row});
        if (FirstSelectedRow() < 0) UpdatePreview();
    }
    const int k = GetSelectedFolderKind();
    if (k >= fkInboxRecent && k <= fkInboxUnread) {
        --ViewTotal;
        if (unread) --ViewUnread;
    }
    ShowCountsLater(false);
}

void TfrmMain::ShowRecordLeft(int32_t accountId, int32_t position, int status, bool unread) {
    ShowCaptionLater(accountId);
    if (ShownViewConcerns(accountId)) {
        const int k = GetSelectedFolderKind();
        if (k == fkAccount)
            ShowCountsLater(true);
        else if (KindLosesRecord(k, static_cast<uint8_t>(status)))
            RemoveMessageRow(accountId, position, unread);
    }
    ScheduleHeldChanges();
}

void TfrmMain::MessageKilledOnServer(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::MessageKilledOnServer(inbox, position);
    const int s = MessageStatusToFolder(old.status);
    const int32_t unread = old.read ? 0 : 1;
    CountMessages(accountId, s, -1, -unread);
    CountMessages(accountId, MessageStatusKilled, 1, unread);
    ShowRecordLeft(accountId, position, s, unread != 0);
}

void TfrmMain::RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::RemoveInboxMessage(inbox, position);
    const int s = MessageStatusToFolder(old.status);
    const int32_t unread = old.read ? 0 : 1;
    CountMessages(accountId, s, -1, -unread);
    ShowRecordLeft(accountId, position, s, unread != 0);
}

void TfrmMain::SetMessageFlag(int32_t accountId, TInboxFile& inbox, int32_t position, uint8_t flag) {
    checking::TInboxUpdates::SetMessageFlag(inbox, position, flag);
    if (!ShownViewConcerns(accountId) || GetSelectedFolderKind() == fkAccount) return;
    if (TMessageRow* held = HeldRow(accountId, position)) {
        held->Data.MarkWord = static_cast<uint16_t>(held->Data.MarkWord | flag);
        return;
    }
    const int row = MessageListModel->FindRow(accountId, position);
    if (row >= 0) SetItemImages(row, static_cast<uint16_t>(MessageListModel->Row(row).Data.MarkWord | flag));
}

// ---------------------------------------------------------------------------
// Held changes

void TfrmMain::ShowCaptionLater(int32_t accountId) { HeldCaptions.insert(accountId); }

void TfrmMain::ShowCountsLater(bool folderView) {
    HeldCounts = true;
    HeldFolderView = HeldFolderView || folderView;
}

TMessageRow* TfrmMain::HeldRow(int32_t accountId, int32_t position) {
    for (auto& row : HeldRows)
        if (row->Data.AccountId == accountId && row->Data.RecordPos == position) return row.get();
    return nullptr;
}

bool TfrmMain::DropHeldRow(int32_t accountId, int32_t position) {
    for (auto it = HeldRows.begin(); it != HeldRows.end(); ++it)
        if ((*it)->Data.AccountId == accountId && (*it)->Data.RecordPos == position) {
            HeldRows.erase(it);
            return true;
        }
    return false;
}

void TfrmMain::ScheduleHeldChanges() {
    if (!CheckManager || !CheckManager->IsChecking()) {
        ShowHeldChanges();
        return;
    }
    if (!tmrHeldChanges) {
        tmrHeldChanges = new QTimer(this);
        tmrHeldChanges->setObjectName("tmrHeldChanges");
        tmrHeldChanges->setSingleShot(true);
        tmrHeldChanges->setInterval(ArrivalsIntervalMs);
        connect(tmrHeldChanges, &QTimer::timeout, this, &TfrmMain::ShowHeldChanges);
    }
    if (!tmrHeldChanges->isActive()) tmrHeldChanges->start();
}

void TfrmMain::ShowHeldChanges() {
    if (tmrHeldChanges) tmrHeldChanges->stop();
    if (!HeldCaptions.empty()) {
        const std::vector<int32_t> ids(HeldCaptions.begin(), HeldCaptions.end());
        HeldCaptions.clear();
        RefreshAccountNodes(ids);
    }
    if (!HeldRows.empty()) {
        std::vector<std::unique_ptr<TMessageRow>> rows = std::move(HeldRows);
        HeldRows.clear();
        // An account that left the window meanwhile took its list with it.
        std::erase_if(rows, [this](const auto& row) { return AccountInfoOf(row->Data.AccountId) == nullptr; });
        MessageListModel->InsertSorted(std::move(rows));
    }
    if (HeldFolderView)
        for (int status = 0; status < 3; ++status) RefreshFolderView(status);
    if (HeldCounts) ShowMessageCounts();
    HeldCounts = HeldFolderView = false;
    std::vector<int32_t> panes;
    for (const auto& [id, lines] : HeldLogLines) panes.push_back(id);
    for (int32_t id : panes) AppendLogLines(id);
    HeldLogLines.clear();
}

namespace {
QColor LogColour(checking::TLogColour colour) {
    return colour == checking::TLogColour::clRed ? QColor(Qt::red) : QColor(Qt::blue);
}
}  // namespace

void TfrmMain::AppendLogLines(int32_t accountId) {
    auto held = HeldLogLines.find(accountId);
    if (held == HeldLogLines.end()) return;
    const std::vector<THeldLogLine> lines = std::move(held->second);
    HeldLogLines.erase(held);
    auto found = AccountInfos.find(accountId);
    QTextEdit* edit = found == AccountInfos.end() ? nullptr : found->second->LogEdit;
    if (!edit || lines.empty()) return;
    QTextDocument* document = edit->document();
    // The pane keeps its last lines only; this also ends its undo history.
    if (document->maximumBlockCount() != MaxLogLines) document->setMaximumBlockCount(MaxLogLines);
    // Only the lines the pane keeps are laid out.
    const size_t first = lines.size() > static_cast<size_t>(MaxLogLines) ? lines.size() - MaxLogLines : 0;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (size_t i = first; i < lines.size(); ++i) {
        if (!document->isEmpty() || i > first) cursor.insertBlock();
        format.setForeground(LogColour(lines[i].colour));
        cursor.insertText(platform::StoredTextToQString(lines[i].text), format);
    }
    cursor.endEditBlock();
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->maximum());
}
