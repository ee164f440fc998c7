#pragma once
// The friends dialog: the friend entries of "Filters.dat" (single addresses,
// domains and mailing lists) in one list, their editor, the find dialog, the
// import wizard and the backup "Friends.bak". Every change is written at
// once; after a change the file is sorted when the dialog is destroyed.
#include <vector>

#include "filterui/ListDialogCommon.h"

class QTreeView;

namespace filterui {

class TfrmFriends : public filterui::TListDialog {
    Q_OBJECT
public:
    explicit TfrmFriends(QWidget* owner);
    ~TfrmFriends() override;

    void Init();
    void FillFriendList();
    void UpdateActions() override;
    void lvwFriendColumnClick(int column);
    void atnAddExecute() override;
    void atnPropertiesExecute() override;
    void atnDeleteExecute() override;
    void atnFindExecute() override;
    void atnImportExecute() override;
    void atnBackupExecute() override;

    filterui::TFilterListModel* Model() const { return model_; }

    bool FriendsChanged() const { return friendsChanged_; }

protected:
    void done(int result) override;

private:
    QTreeView* lvwFriend;

    void Build();
    void OpenEditor(int32_t position, bool isEdit);

    bool friendsChanged_ = false;
    filterui::TFilterListModel* model_;
    int sortColumn_ = 0;
    std::vector<int> directions_;
};

}  // namespace filterui
