// What the check workers report: the four inbox callbacks. The mail state
// writes the inbox (a position with no live record raises before anything
// changes) and moves the counters as workercallbacks::TWorkerCallbacks
// decides; the window shows the change in the captions, the folder view, the
// list and the status bar. While a check runs the showing is held and done
// for many changes at once.
#include "app/MainForm.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"

using app::models::TMessageRow;
namespace folders = app::models::folders;
namespace workercallbacks = app::models::workercallbacks;

using namespace folders;

namespace app {

workercallbacks::TShownNode TfrmMain::ShownNode() const {
    return {accountTree_->GetSelectedAccountId(), accountTree_->GetSelectedFolderKind()};
}

void TfrmMain::ShowRecordLeft(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    // The record's first row goes, a held one first; once one went the
    // shown counts move.
    bool gone = departure.RemoveRow && WorkerCallbacks.DropHeldRow(accountId, position);
    if (departure.RemoveRow && !gone) {
        const int row = MessageListModel->FindRow(accountId, position);
        if (row >= 0) {
            MessageListModel->RemoveRows({row});
            if (messageList_->FirstSelectedRow() < 0) UpdatePreview();
            gone = true;
        }
    }
    if (gone) {
        mailState_.MoveViewCounts(departure.ViewTotal, departure.ViewUnread);
        WorkerCallbacks.RowLeft();
    }
    ScheduleHeldChanges();
}

void TfrmMain::ShowMessageFlag(int32_t accountId, int32_t position, uint8_t flag) {
    const int row = MessageListModel->FindRow(accountId, position);
    if (row >= 0) messageList_->SetItemImages(row, static_cast<uint16_t>(MessageListModel->Row(row).Data.MarkWord | flag));
}

// ---------------------------------------------------------------------------
// Held changes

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
    workercallbacks::THeldChanges held = WorkerCallbacks.TakeHeld();
    if (!held.Captions.empty()) accountTree_->RefreshAccountNodes(held.Captions);
    if (!held.Rows.empty()) {
        // An account that left the window meanwhile took its list with it.
        std::erase_if(held.Rows,
                      [this](const auto& row) { return mailState_.AccountInfoOf(row->Data.AccountId) == nullptr; });
        MessageListModel->InsertSorted(std::move(held.Rows));
    }
    if (held.FolderView)
        for (int status = 0; status < 3; ++status) accountTree_->RefreshFolderView(status);
    if (held.Counts) accountTree_->ShowMessageCounts();
    ShowHeldLogLines();
}

void TfrmMain::ShowHeldLogLines() {
    const bool checking = CheckManager && CheckManager->IsChecking();
    QElapsedTimer slice;
    slice.start();
    // The panes in turns, a step of each, until the slice is used up.
    for (bool more = true; more && !HeldLogLines.empty();) {
        std::vector<int32_t> panes;
        for (const auto& [id, lines] : HeldLogLines) panes.push_back(id);
        for (int32_t id : panes) {
            AppendLogLines(id, checking ? LogStepLines : MaxLogLines);
            if (checking && slice.hasExpired(LogSliceMs)) {
                more = false;
                break;
            }
        }
    }
    // The rest soon, after the window's other events.
    if (HeldLogLines.empty() || HeldLogLinesDue) return;
    HeldLogLinesDue = true;
    QTimer::singleShot(0, this, [this] {
        HeldLogLinesDue = false;
        ShowHeldLogLines();
    });
}

namespace {
QColor LogColour(checking::TLogColour colour) {
    return colour == checking::TLogColour::clRed ? QColor(Qt::red) : QColor(Qt::blue);
}
}  // namespace

void TfrmMain::AppendLogLines(int32_t accountId, size_t count) {
    auto held = HeldLogLines.find(accountId);
    if (held == HeldLogLines.end()) return;
    std::deque<THeldLogLine>& waiting = held->second;
    // Only the lines the pane keeps are laid out.
    if (waiting.size() > static_cast<size_t>(MaxLogLines))
        waiting.erase(waiting.begin(), waiting.end() - MaxLogLines);
    const auto taken = waiting.begin() + static_cast<std::ptrdiff_t>(std::min(count, waiting.size()));
    const std::vector<THeldLogLine> lines(std::make_move_iterator(waiting.begin()), std::make_move_iterator(taken));
    waiting.erase(waiting.begin(), taken);
    if (waiting.empty()) HeldLogLines.erase(held);
    auto found = AccountLogs.find(accountId);
    QTextEdit* edit = found == AccountLogs.end() ? nullptr : found->second->LogEdit;
    if (!edit || lines.empty()) return;
    QTextDocument* document = edit->document();
    // The pane keeps its last lines only; this also ends its undo history.
    if (document->maximumBlockCount() != MaxLogLines) document->setMaximumBlockCount(MaxLogLines);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!document->isEmpty() || i > 0) cursor.insertBlock();
        format.setForeground(LogColour(lines[i].colour));
        cursor.insertText(platform::StoredTextToQString(lines[i].text), format);
    }
    cursor.endEditBlock();
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace app
