#pragma once
// What the filters and friends dialogs share: their list views over a
// TFilterListModel, the window's stored size and state, the list font, the
// column-header sort with its stored directions, and the backup file paths.
#include <functional>
#include <string>
#include <vector>

class QFont;
class QTreeView;
class QWidget;

namespace filterui {

class TFilterListModel;

// A read-only report view with whole-row selection over the model.
QTreeView* CreateFilterListView(QWidget* parent, TFilterListModel* model, const char* name);

// Applies a stored size when both values are above 0 and fit the work area,
// centres the window in the work area and maximizes it for state 2.
void PlaceListDialog(QWidget* window, int width, int height, int state);
// The state to store (2 when the window is larger than the work area), and
// the size when that state is 0.
void StoreListDialog(const QWidget* window, const std::function<void(int state)>& setState,
                     const std::function<void(int width, int height)>& setSize);

// The list font: the icon font's size plus twice "FontSize".
void ApplyListFontSize(QTreeView* view, int fontSize);

// Sorts the view by its sort column in the stored direction.
void SortFilterListView(QTreeView* view, int sortColumn, const std::vector<int>& directions);

// The row index of the view's current row in its model; -1 without one.
int SelectedRow(const QTreeView* view);
// Selects and focuses the row at that index (no re-sort), or the last row
// when the index is past the end; nothing when the list is empty.
void SelectRowAfterDelete(QTreeView* view, int row);

}  // namespace filterui
