#pragma once
// The friends dialog: the friend entries of "Filters.dat" (single addresses,
// domains and mailing lists) in one list, their editor, the find dialog, the
// import wizard and the backup "Friends.bak". Every change is written at
// once; after a change the file is sorted when the dialog is destroyed.
#include <vector>

#include <QDialog>

#include "filtering/FiltersFile.h"

class QAction;
class QMenu;
class QPushButton;
class QTreeView;

namespace filterui {
class TFilterListModel;
}

class TfrmFriends : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFriends(QWidget* owner);
    ~TfrmFriends() override;

    void Init();
    void FillFriendList();
    void UpdateActions();
    void lvwFriendColumnClick(int column);
    void atnAddExecute();
    void atnPropertiesExecute();
    void atnDeleteExecute();
    void atnFindExecute();
    void atnImportExecute();
    void atnBackupExecute();

    filterui::TFilterListModel* Model() const { return model_; }

    bool FriendsChanged = false;

    QPushButton* btnAdd;
    QPushButton* btnProperties;
    QPushButton* btnDelete;
    QPushButton* btnFind;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    QTreeView* lvwFriend;
    QPushButton* btnImport;
    QPushButton* btnBackup;
    QAction* atnAdd;
    QAction* atnProperties;
    QAction* atnDelete;
    QAction* atnFind;
    QAction* atnImport;
    QAction* atnBackup;
    QMenu* pmnuEdit;

protected:
    void done(int result) override;

private:
    void Build();
    void OpenEditor(int32_t position, bool isEdit);

    TFiltersFile filters_;
    TFilterRecord record_;
    filterui::TFilterListModel* model_;
    int sortColumn_ = 0;
    std::vector<int> directions_;
};
