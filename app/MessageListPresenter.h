#pragma once
// The main window's message list: its fill from the inboxes for the selected
// folder or view, one row put at its place, the rows' pictures, the sort
// order (with the header's mark and the settings that keep it) and the
// selection as the commands read it. The window keeps the widgets and the
// handlers.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/models/FolderKinds.h"
#include "app/models/MessageColumns.h"
#include "platform/DateTime.h"

class QAction;
class QMenu;
class QObject;
class QTreeView;

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace records {
class TAccountsFile;
class TSettings;
}  // namespace records

namespace app {

namespace models {
struct TMessageRowsRead;
}  // namespace models

class TMessageViewModel;

class TMessageListPresenter {
public:
    // What the list asks of the window.
    struct THooks {
        // The account's records the selection passes read into rows; false
        // when the account is not in the window.
        std::function<bool(int32_t accountId, const models::folders::TFolderSelection& selection,
                           models::TMessageRowsRead& into)>
            readRows;
        // The folder kind of the selected node (255 none).
        std::function<int()> shownKind;
        // The totals of a shown view: to 0 before a fill, then the rows each
        // inbox adds.
        std::function<void()> resetViewCounts;
        std::function<void(int32_t total, int32_t unread)> addViewCounts;
        // The start of the check round (0 before the first).
        std::function<platform::TDateTime()> roundStart;
        std::function<uint8_t()> senderDisplay;
        // The list goes: what belongs to its rows goes with it.
        std::function<void()> listCleared;
    };

    // View > Sort by: an item per column, the two directions, and the menu.
    struct TSortMenu {
        std::array<QAction*, models::kMessageColumnCount> columns{};
        QAction* ascending = nullptr;
        QAction* descending = nullptr;
        QMenu* menu = nullptr;
    };

    // Connects the list's column headers and the sort menu to the presenter;
    // `window` owns the connections.
    TMessageListPresenter(QTreeView& view, TMessageViewModel& model, TSortMenu sortMenu, QObject& window,
                          THooks hooks);
    TMessageListPresenter(const TMessageListPresenter&) = delete;
    TMessageListPresenter& operator=(const TMessageListPresenter&) = delete;

    // --- Filling ---
    void ClearMessageList(bool keepRows = false);
    // The account's records the selection passes; a whole list replaces the
    // rows and is sorted, otherwise the rows are added unsorted.
    void FillMessageList(int32_t accountId, const models::folders::TFolderSelection& selection, bool wholeList);
    // Every active account's records, sorted once.
    void FillMessageListAll(records::TAccountsFile& accounts, const models::folders::TFolderSelection& selection);
    // Puts one row for the record at its sorted place; returns its row.
    int AddMessageItem(int32_t accountId, const filtering::TMessageRecord& record);
    void SetItemImages(int row, uint16_t mark);

    // --- Sorting ---
    // The sort column and the directions as the settings keep them.
    void LoadSortOrder(records::TSettings& settings);
    void SortMessageList();
    // A click on a column header: the column's direction flips, or it becomes
    // the sort column; the settings keep the result.
    void SortByClickedColumn(int column);
    // View > Sort by: a column, or a direction for the sort column.
    void SortByColumn(int column);
    void SortInDirection(uint8_t direction);
    // Marks the sort state in View > Sort by.
    void ShowSortOrder(const std::array<QAction*, models::kMessageColumnCount>& columns, QAction* ascending,
                       QAction* descending) const;

    // --- The controls' handlers ---
    void lvwMessageViewColumnClick(int column) { SortByClickedColumn(column); }
    void mnuViewSortByFriendClick(int column) { SortByColumn(column); }
    void mnuViewSortByAscClick(uint8_t direction) { SortInDirection(direction); }
    void mnuViewSortByClick() const { ShowSortOrder(sortMenu_.columns, sortMenu_.ascending, sortMenu_.descending); }

    // --- Selection ---
    // Rows selected, in list order.
    std::vector<int> SelectedRows() const;
    // -1 when none, or when the list is not shown.
    int FirstSelectedRow() const;
    int SelectedRowCountUpTo(int limit) const;
    std::vector<int> AllRows() const;
    // The rows by account and record position.
    std::vector<int> InFileOrder(std::vector<int> rows) const;
    // A message command acts on a shown message list only.
    bool MessageListShown() const;
    // The folder kind of the selected node (255 none).
    int ShownKind() const { return hooks_.shownKind(); }

private:
    QTreeView& view_;
    TMessageViewModel& model_;
    TSortMenu sortMenu_;
    THooks hooks_;
    // The program's start: the threshold of the views of messages since it.
    platform::TDateTime programStart_;
    uint8_t sortColumn_ = models::kDefaultSortColumn;
    models::TSortDirections sortDirections_{};
};

}  // namespace app
