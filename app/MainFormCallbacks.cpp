// What the check workers report: the four inbox callbacks. The file changes
// are the shared ones of TInboxUpdates (a position with no live record raises
// before anything changes); what follows from them is decided by
// workercallbacks::TWorkerCallbacks, and the window moves its counters and
// shows the change in the captions, the folder view, the list and the status
// bar. While a check runs the showing is held and done for many changes at
// once.
#include "app/MainForm.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "checking/InboxUpdates.h"
#include "platform/QtText.h"

using app::models::MakeMessageRow;
using app::models::TMessageRow;
namespace folders = app::models::folders;
namespace workercallbacks = app::models::workercallbacks;
using app::models::localcommands::TCountChange;

using filtering::MessageStatusKilled;
using filtering::MessageStatusToFolder;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using namespace folders;

namespace app {

namespace {
// The longest the list's rows leave in one go before the window serves its
// other events.
constexpr int LeavingRowsSliceMs = 20;
}  // namespace

void TfrmMain::CountMessages(int32_t id, int status, int32_t total, int32_t unread) {
    for (int32_t owner : {id, int32_t{-1}}) {
        TAccountInfo* info = AccountInfoOf(owner);
        if (!info || status < 0 || status > 2) continue;
        info->TotalCount[static_cast<size_t>(status)] += total;
        info->UnreadCount[static_cast<size_t>(status)] += unread;
    }
}

void TfrmMain::CountMessages(int32_t id, const std::vector<TCountChange>& counts) {
    for (const TCountChange& change : counts) CountMessages(id, change.Status, change.Total, change.Unread);
}

workercallbacks::TShownNode TfrmMain::ShownNode() const { return {GetSelectedAccountId(), GetSelectedFolderKind()}; }

void TfrmMain::AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record) {
    checking::TInboxUpdates::AddNewMessage(inbox, record);
    const workercallbacks::TArrival arrival =
        WorkerCallbacks.NewMessage(accountId, MessageStatusToFolder(record.GetStatus()), record.kind, ShownNode());
    CountMessages(accountId, arrival.Counts);
    if (arrival.AddRow) {
        WorkerCallbacks.HoldRow(MakeMessageRow(accountId, record));
        ViewTotal += arrival.ViewTotal;
        ViewUnread += arrival.ViewUnread;
    }
    ScheduleHeldChanges();
}

void TfrmMain::ShowRecordLeft(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    CountMessages(accountId, departure.Counts);
    if (departure.RemoveRow) RemoveMessageRow(accountId, position, departure);
    ScheduleHeldChanges();
}

void TfrmMain::RemoveMessageRow(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    // A listed row leaves with the others of the next showing: in runs,
    // with one change of the selection for all of them.
    if (!WorkerCallbacks.DropHeldRow(accountId, position) &&
        (MessageListModel->FindRow(accountId, position) < 0 || !WorkerCallbacks.HoldLeavingRow(accountId, position)))
        return;
    ViewTotal += departure.ViewTotal;
    ViewUnread += departure.ViewUnread;
    WorkerCallbacks.RowLeft();
}

void TfrmMain::RemoveLeavingRows(const std::vector<std::pair<int32_t, int32_t>>& records) {
    // The selection changes once for the whole batch, as removing the rows
    // one at a time would have left it.
    bool selectionChanged = false;
    const QMetaObject::Connection watch =
        connect(lvwMessageView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [&selectionChanged] { selectionChanged = true; });
    const bool selecting = SelectingRows;
    SelectingRows = true;
    const auto rest = MessageListModel->RemoveRecordRows(records, QDeadlineTimer(LeavingRowsSliceMs));
    disconnect(watch);
    // The selection the removals split is one range again where it can be.
    app::models::JoinSelectionRanges(*lvwMessageView->selectionModel());
    SelectingRows = selecting;
    if (selectionChanged) lvwMessageViewSelectItem();
    if (FirstSelectedRow() < 0) UpdatePreview();
    if (rest.empty()) return;
    // The rest after the window's other events (a SIGTERM among them).
    for (const auto& [accountId, position] : rest) WorkerCallbacks.HoldLeavingRow(accountId, position);
    QTimer::singleShot(0, this, [this] { ShowHeldChanges(); });
}

void TfrmMain::MessageKilledOnServer(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::MessageKilledOnServer(inbox, position);
    const workercallbacks::TStoredState before{MessageStatusToFolder(old.status), old.read};
    ShowRecordLeft(accountId, position, WorkerCallbacks.KilledOnServer(accountId, before, ShownNode()));
}

void TfrmMain::RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::RemoveInboxMessage(inbox, position);
    const workercallbacks::TStoredState before{MessageStatusToFolder(old.status), old.read};
    ShowRecordLeft(accountId, position, WorkerCallbacks.Removed(accountId, before, ShownNode()));
}

void TfrmMain::SetMessageFlag(int32_t accountId, TInboxFile& inbox, int32_t position, uint8_t flag) {
    checking::TInboxUpdates::SetMessageFlag(inbox, position, flag);
    if (!workercallbacks::TWorkerCallbacks::FlagShown(accountId, ShownNode())) return;
    if (TMessageRow* held = WorkerCallbacks.HeldRow(accountId, position)) {
        held->Data.MarkWord = static_cast<uint16_t>(held->Data.MarkWord | flag);
        return;
    }
    const int row = MessageListModel->FindRow(accountId, position);
    if (row >= 0) SetItemImages(row, static_cast<uint16_t>(MessageListModel->Row(row).Data.MarkWord | flag));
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
    if (!held.Captions.empty()) RefreshAccountNodes(held.Captions);
    if (!held.LeavingRows.empty()) RemoveLeavingRows(held.LeavingRows);
    if (!held.Rows.empty()) {
        // An account that left the window meanwhile took its list with it.
        std::erase_if(held.Rows, [this](const auto& row) { return AccountInfoOf(row->Data.AccountId) == nullptr; });
        MessageListModel->InsertSorted(std::move(held.Rows));
    }
    if (held.FolderView)
        for (int status = 0; status < 3; ++status) RefreshFolderView(status);
    if (held.Counts) ShowMessageCounts();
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
    auto found = AccountInfos.find(accountId);
    QTextEdit* edit = found == AccountInfos.end() ? nullptr : found->second->LogEdit;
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
