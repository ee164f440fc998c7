#pragma once
// What the filters and friends dialogs share: their frame (the six commands
// with their buttons and the lists' menu, the record file they edit), their
// list views over a TFilterListModel, the window's stored size and state, the
// list font and the column-header sort with its stored directions.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <QDialog>

#include "filtering/FiltersFile.h"

class QAction;
class QFont;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTreeView;
class QWidget;

namespace filterui {

class TFilterListModel;

// A button that is never the default; with an action, it runs the action and
// follows its enabled state.
QPushButton* MakeCommandButton(QWidget* parent, const char* name, int textId, QAction* action = nullptr);

// A modal, resizable dialog over lists of "Filters.dat" records: Add,
// Properties, Delete and Find above the lists, Close and Help beside them,
// Import and Backup below; the same six commands on each list's menu.
class TListDialog : public QDialog {
    Q_OBJECT
public:
    virtual void UpdateActions() = 0;
    virtual void atnAddExecute() = 0;
    virtual void atnPropertiesExecute() = 0;
    virtual void atnDeleteExecute() = 0;
    virtual void atnFindExecute() = 0;
    virtual void atnImportExecute() = 0;
    virtual void atnBackupExecute() = 0;

protected:
    QPushButton* btnAdd;
    QPushButton* btnProperties;
    QPushButton* btnDelete;
    QPushButton* btnFind;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    QPushButton* btnImport = nullptr;
    QPushButton* btnBackup = nullptr;
    QAction* atnAdd;
    QAction* atnProperties;
    QAction* atnDelete;
    QAction* atnFind;
    QAction* atnImport;
    QAction* atnBackup;
    QMenu* pmnuEdit;

    // Makes the commands, the buttons above the lists and the menu.
    TListDialog(QWidget* owner, const char* name, int titleId, int helpContext);

    // Makes Import and Backup, in the tab order where they are called.
    void CreateImportBackupButtons();
    // The window's layout: the buttons above, a line, the body, a line, and
    // below the leading widgets followed by Import and Backup.
    void LayOut(QWidget* body, std::initializer_list<QWidget*> bottomLeading);
    // A list's column clicks go to columnClick; a selection change updates
    // the commands; double-click and Enter run Properties when it may run;
    // a right click opens the menu.
    void ConnectList(QTreeView* view, std::function<void(int column)> columnClick);

    // Whether the selected record of the list may be edited and deleted.
    struct TRowRights {
        bool Edit = false;
        bool Delete = false;
    };
    TRowRights SelectedRowRights(const QTreeView* view, const TFilterListModel* model);
    // After an editor's OK: the record with that id put into the list,
    // rewritten in place after an edit (a row the list does not show stays
    // hidden), added after an add; selected and the commands updated.
    void ShowEditedRecord(QTreeView* view, TFilterListModel* model, int32_t id, bool isEdit);
    // Asks the question and deletes the selected record from the file and the
    // list, the row after it selected. False when nothing was deleted.
    bool DeleteSelectedRecord(QTreeView* view, TFilterListModel* model, int questionId);
    // Writes the records of the categories to the backup file; doneText (with
    // %s for the path) says it was written, a warning says it was not.
    void BackupRecords(const std::string& path, const filtering::TFilterTypeSet& categories, int doneTextId);
    // Sorts the file into its evaluation order, with the busy cursor.
    void SortRecords();

    filtering::TFiltersFile filters_;
    filtering::TFilterRecord record_;
};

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
