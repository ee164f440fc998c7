#pragma once
// "Account Manager": every account of "Accounts.dat", active or not. The
// check box switches an account on or off at once; Add, Properties, Delete
// and Import write through their own dialogs at once. When the dialog closes
// (in any way) it computes for the main window which accounts became
// active, which stopped being active (or are gone) and which were edited
// while active.
#include <cstdint>
#include <functional>
#include <vector>

#include <QDialog>

class QModelIndex;
class QPushButton;
class QTreeView;

namespace records {
class TAccountRecord;
}  // namespace records

namespace config {

class TAccountListModel;

class TfrmAccountManager : public QDialog {
public:
    explicit TfrmAccountManager(QWidget* owner);
    ~TfrmAccountManager() override;

    using TCloseHeldInboxHook = std::function<void(int32_t accountId)>;
    using TImportAccountsHook = std::function<bool(std::vector<int32_t>& importedIds)>;
    // Set by the main window before the dialog runs. The first closes the
    // window's open inbox file of the account, so that Delete can remove it.
    // The second runs the account import wizard and returns whether accounts
    // were imported, with their ids; without it Import is disabled.
    void SetCloseHeldInbox(TCloseHeldInboxHook hook) { closeHeldInbox_ = std::move(hook); }
    void SetImportAccounts(TImportAccountsHook hook) { importAccounts_ = std::move(hook); }

    void LoadAccounts();
    void AddAccountItem(const records::TAccountRecord& record);
    void ShowAccountItem(int row, const records::TAccountRecord& record);
    void DeleteAccountItem(int row);
    void UpdateButtons();

    void btnAddClick();
    void btnPropertiesClick();
    void btnDeleteClick();
    void btnImportClick();
    void lvwAccountChange(int row);
    // Computes the three lists; runs once, when the dialog closes.
    void FormClose();

    void done(int result) override;

    // The selected row, -1 for none.
    int SelectedRow() const;

    const std::vector<int32_t>& ActivatedIds() const { return activatedIds_; }
    const std::vector<int32_t>& DeactivatedIds() const { return deactivatedIds_; }
    const std::vector<int32_t>& UpdatedIds() const { return updatedIds_; }
    bool ProgramsChanged() const { return programsChanged_; }

private:
    TCloseHeldInboxHook closeHeldInbox_;
    TImportAccountsHook importAccounts_;
    std::vector<int32_t> activatedIds_;
    std::vector<int32_t> deactivatedIds_;
    std::vector<int32_t> EditedIds;
    std::vector<int32_t> updatedIds_;
    bool Updating = false;
    // An add or properties dialog run here added a mail program or web page
    // (the caller rebuilds its program menus).
    bool programsChanged_ = false;

    QTreeView* lvwAccount;
    TAccountListModel* Model;
    QPushButton* btnAdd;
    QPushButton* btnProperties;
    QPushButton* btnDelete;
    QPushButton* btnImport;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    // Selects the row (re-sorting first when asked) and updates the buttons.
    void SelectRow(int row, bool sort);
    bool closed_ = false;
};

}  // namespace config
