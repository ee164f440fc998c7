/*
 * Fills a tree view with message rows, keeps their sort order and answers questions about the
 * selection, reaching the rest of the window through a set of callbacks. A fill passes a folder
 * selection to the readRows hook, appends the resulting rows to the model unsorted and sorts them
 * once at the end. The sort column and the array with one direction per column are the shared
 * state: header clicks and menu items change them, store them in the settings and sort again
 * through SortMessageList. LoadSortOrder has to run before a fill if that fill is to use the
 * stored order.
 */
#include "app/MessageListPresenter.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/Settings.h"

using app::models::ClickSortColumn;
using app::models::MakeMessageRow;
using app::models::TMessageRowsRead;
using namespace app::models::folders;

using filtering::MessageStatusInbox;
using filtering::TMessageRecord;

using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::TSettings;

namespace app {

namespace {
// The recent threshold of a selection from the settings as they are now.
platform::TDateTime RecentSince(const TFolderSelection& selection, platform::TDateTime programStart,
                                platform::TDateTime roundStart) {
    TSettings settings;
    if (selection.statuses.test(MessageStatusInbox))
        return RecentThreshold(settings.GetShowInboxRecentMessagesType(), settings.GetShowInboxRecentLastDays(),
                               programStart, roundStart, platform::Now());
    // A selection without the inbox status, whatever else it holds, takes the killed messages'
    // pair of settings.
    return RecentThreshold(settings.GetShowKilledRecentMessagesType(), settings.GetShowKilledRecentLastDays(),
                           programStart, roundStart, platform::Now());
}
}  // namespace

TMessageListPresenter::TMessageListPresenter(QTreeView& view, TMessageViewModel& model, TSortMenu sortMenu,
                                             QObject& window, THooks hooks)
    : view_(view), model_(model), sortMenu_(sortMenu), hooks_(std::move(hooks)), programStart_(platform::Now()) {
    // The lambdas capture this, but the context object is window, so the connections end with
    // window and not with the presenter. The presenter must therefore live as long as these
    // signals can fire.
    QObject::connect(view_.header(), &QHeaderView::sectionClicked, &window,
                     [this](int column) { lvwMessageViewColumnClick(column); });
    // The column number is read from the action's data when it is triggered, so each action has to
    // carry its own column there; the two direction items below carry the direction value in the
    // same way.
    for (QAction* item : sortMenu_.columns)
        QObject::connect(item, &QAction::triggered, &window,
                         [this, item] { mnuViewSortByFriendClick(item->data().toInt()); });
    for (QAction* item : {sortMenu_.ascending, sortMenu_.descending})
        QObject::connect(item, &QAction::triggered, &window,
                         [this, item] { mnuViewSortByAscClick(static_cast<uint8_t>(item->data().toInt())); });
    QObject::connect(sortMenu_.menu, &QMenu::aboutToShow, &window, [this] { mnuViewSortByClick(); });
}

// ---------------------------------------------------------------------------
// Filling

void TMessageListPresenter::ClearMessageList(bool keepRows) {
    if (!keepRows) model_.Clear();
    hooks_.listCleared();
}

void TMessageListPresenter::FillMessageList(int32_t accountId, const TFolderSelection& selection, bool wholeList) {
    // Held by pointer so that the scope starts only for a whole list yet lasts to the end of the
    // function. FillMessageListAll has a scope of its own around its calls.
    std::unique_ptr<TBusyCursorScope> busy;
    if (wholeList) {
        busy = std::make_unique<TBusyCursorScope>();
        ClearMessageList(false);
        if (IsView(hooks_.shownKind())) hooks_.resetViewCounts();
    }
    TFolderSelection s = selection;
    if (s.recentTest) s.recentSince = RecentSince(s, programStart_, hooks_.roundStart());
    TMessageRowsRead read;
    // When a whole list was asked for, the rows are already cleared and the view's counts reset by
    // now, so a false here leaves the list empty.
    if (!hooks_.readRows(accountId, s, read)) return;
    // The counts are taken before AppendRows, because the move gives the rows away.
    if (IsView(hooks_.shownKind())) hooks_.addViewCounts(static_cast<int32_t>(read.rows.size()), read.unread);
    model_.AppendRows(std::move(read.rows));
    if (wholeList) SortMessageList();
}

void TMessageListPresenter::FillMessageListAll(TAccountsFile& accounts, const TFolderSelection& selection) {
    TBusyCursorScope busy;
    ClearMessageList(false);
    if (IsView(hooks_.shownKind())) hooks_.resetViewCounts();
    // The active ids are collected and the scan is ended before the first fill, so the readRows
    // hook never runs in the middle of a scan of the accounts.
    std::vector<int32_t> ids;
    accounts.First();
    while (!accounts.Eof()) {
        TAccountRecord record;
        accounts.Read(record);
        if (record.Active) ids.push_back(record.Id);
        accounts.Next();
    }
    accounts.EndScan();
    // Passing false keeps the rows of the accounts already read; true would clear the list for
    // each account and sort it each time.
    for (int32_t id : ids) FillMessageList(id, selection, false);
    SortMessageList();
}

int TMessageListPresenter::AddMessageItem(int32_t accountId, const TMessageRecord& record) {
    return model_.InsertSorted(MakeMessageRow(accountId, record));
}

void TMessageListPresenter::SetItemImages(int row, uint16_t mark) {
    // A row outside the list is ignored, so the -1 that FirstSelectedRow returns for no row can be
    // passed in.
    if (row < 0 || row >= model_.rowCount()) return;
    model_.ItemData(row).MarkWord = mark;
    // The mark is written straight into the row's data, so the change has to be announced
    // separately.
    model_.RowChanged(row);
}

// ---------------------------------------------------------------------------
// Sorting

void TMessageListPresenter::LoadSortOrder(TSettings& settings) {
    sortColumn_ = static_cast<uint8_t>(settings.GetMessageViewColToSort());
    for (int n = 0; n < models::kMessageColumnCount; ++n)
        sortDirections_[static_cast<size_t>(n)] = static_cast<uint8_t>(settings.GetMessageViewColSortDirection(n));
}

void TMessageListPresenter::SortMessageList() {
    // The order and the sender mode must be in the model before Sort runs. Direction 1 means
    // descending and any other value ascending, here for the header's mark and in ShowSortOrder
    // for the menu.
    model_.SetSortOrder(sortColumn_, sortDirections_[sortColumn_]);
    model_.SetSenderMode(hooks_.senderDisplay());
    model_.Sort();
    view_.header()->setSortIndicator(sortColumn_,
                                     sortDirections_[sortColumn_] == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TMessageListPresenter::SortByClickedColumn(int column) {
    // Updates the column and the directions by reference, so both are stored afterwards.
    ClickSortColumn(column, sortColumn_, sortDirections_);
    SortMessageList();
    TSettings settings;
    settings.SetMessageViewColToSort(static_cast<int8_t>(sortColumn_));
    settings.SetMessageViewColSortDirection(sortColumn_, static_cast<int8_t>(sortDirections_[sortColumn_]));
}

void TMessageListPresenter::SortByColumn(int column) {
    // Choosing the current column changes nothing, unlike a click on its header, which flips the
    // direction. A new column comes with the direction last kept for it.
    if (column == sortColumn_) return;
    sortColumn_ = static_cast<uint8_t>(column);
    TSettings().SetMessageViewColToSort(static_cast<int8_t>(sortColumn_));
    SortMessageList();
}

void TMessageListPresenter::SortInDirection(uint8_t direction) {
    if (sortDirections_[sortColumn_] == direction) return;
    // Only the sort column's entry changes; the other columns keep their directions for when they
    // are chosen again.
    sortDirections_[sortColumn_] = direction;
    TSettings().SetMessageViewColSortDirection(sortColumn_, static_cast<int8_t>(direction));
    SortMessageList();
}

void TMessageListPresenter::ShowSortOrder(const std::array<QAction*, models::kMessageColumnCount>& columns,
                                          QAction* ascending, QAction* descending) const {
    for (int n = 0; n < models::kMessageColumnCount; ++n) columns[static_cast<size_t>(n)]->setChecked(n == sortColumn_);
    ascending->setChecked(sortDirections_[sortColumn_] != 1);
    descending->setChecked(sortDirections_[sortColumn_] == 1);
}

// ---------------------------------------------------------------------------
// Selection

std::vector<int> TMessageListPresenter::SelectedRows() const { return models::SelectedRows(*view_.selectionModel()); }

int TMessageListPresenter::FirstSelectedRow() const {
    return view_.isHidden() ? -1 : models::FirstSelectedRow(*view_.selectionModel());
}

int TMessageListPresenter::SelectedRowCountUpTo(int limit) const {
    return models::SelectedRowCountUpTo(*view_.selectionModel(), limit);
}

std::vector<int> TMessageListPresenter::AllRows() const { return model_.AllRows(); }

std::vector<int> TMessageListPresenter::InFileOrder(std::vector<int> rows) const {
    return model_.InFileOrder(std::move(rows));
}

bool TMessageListPresenter::MessageListShown() const {
    const int kind = hooks_.shownKind();
    // The test relies on the message folder kinds lying together between fkInbox and
    // fkKilledUnread; a kind numbered outside that range counts as no message list.
    return kind >= fkInbox && kind <= fkKilledUnread && !view_.isHidden();
}

}  // namespace app
