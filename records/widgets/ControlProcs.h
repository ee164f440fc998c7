#pragma once
// Small routines for list views, combo boxes, check lists, text boxes and
// scrolling. Main thread only.
#include <QModelIndex>
#include <QString>
#include <QVariant>

class QAbstractItemModel;
class QAbstractItemView;
class QAbstractScrollArea;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QTextEdit;
class QTreeView;
class QWidget;

namespace records::widgets {

// Gives the first column a width of 50 when it has none; then sizes it to its
// contents when some item's text is wider than the view, else lets it fill
// the view.
void FitListViewColumn(QTreeView* view);
// Some row of the model (first column) is checked.
bool AnyListItemChecked(const QAbstractItemModel* model);
bool AnyCheckListBoxItemChecked(const QListWidget* list);
// Focuses and selects the row, sorts the view first when asked, and scrolls
// so the row is fully visible.
void SelectListItem(QAbstractItemView* view, const QModelIndex& index, bool sort);
// Selects the first item whose data equals the value; otherwise the
// selection stays.
void SelectComboItemByObject(QComboBox* combo, const QVariant& value);
// Appends the text as a line; never fails.
void AddMemoLine(QPlainTextEdit* memo, const QString& text);
void AddMemoLine(QTextEdit* memo, const QString& text);
// Sets a control's text without its change signals.
void SendTextMessage(QWidget* control, const QString& text);
// Scrolls vertically to the position; -1 means the last page.
void ScrollWindowTo(QAbstractScrollArea* area, int position);
void ScrollWindowToTop(QAbstractScrollArea* area);
void ScrollWindowToBottom(QAbstractScrollArea* area);
// Lets pending events run, then lays the view's items and scroll bars out again.
void RefreshListView(QAbstractItemView* view);
// Shows or suppresses tool tips in the whole application ("ShowHints").
void ApplyShowHints(bool show);

}  // namespace records::widgets
