#pragma once
// "Import Wizard": leads the user through the first setup by taking over what
// the machine already knows: the mail programs installed, the accounts of the
// internet account settings and the friends' addresses of the address book.
// Where nothing is found it offers to enter accounts by hand or to import
// addresses from files. Forward only: each Next applies the page left at
// once and skips the pages that have nothing to show. Afterwards the caller
// reads AddedAccountIds, ProgramsChanged and FriendsImported.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "config/ImportAccounts.h"
#include "records/ProgramsFile.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class QWidget;

namespace filtering {
class TImportAddresses;
}  // namespace filtering

namespace config {

class TfrmFirstUseWizard : public QDialog {
public:
    enum TPage { pgWelcome = 0, pgMailPrograms = 1, pgAccounts = 2, pgAddresses = 3, pgFinish = 4 };

    // Without allowCancel, Cancel is disabled and Esc does nothing.
    TfrmFirstUseWizard(QWidget* owner, bool allowCancel);
    ~TfrmFirstUseWizard() override;

    void Init();
    // Prepares the page; false when it has nothing to show.
    bool ShowPage(int index);
    void ApplyPage();
    void FillMailProgramList();
    void FillAccountList();
    void FillAddressSourceList();
    void SaveMailPrograms();
    void ImportAccounts();
    void ImportAddresses();
    void AddAccounts();
    void RunImportFriendsWizard();
    bool HasAddedAccounts() const { return !addedAccountIds_.empty(); }

    void btnNextOrFinishClick();

    const std::vector<int32_t>& AddedAccountIds() const { return addedAccountIds_; }
    bool ProgramsChanged() const { return programsChanged_; }
    bool FriendsImported() const { return friendsImported_; }
    int32_t AddressCount() const { return addressCount_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<records::TProgramRecord> DetectedPrograms;
    std::string DefaultProgramPath;
    std::unique_ptr<TImportAccounts> AccountFinder;
    std::vector<records::TAccountRecord> FoundAccounts;
    bool IncludesPasswords = false;
    std::unique_ptr<filtering::TImportAddresses> AddressImporter;
    int32_t addressCount_ = 0;
    // Results.
    std::vector<int32_t> addedAccountIds_;
    bool programsChanged_ = false;
    bool friendsImported_ = false;

    QLabel* imgLogo;
    QStackedWidget* pgctrWizard;
    QWidget* pnlMailProgramList;
    QTreeView* lvwMailProgram;
    QWidget* pnlDefaultMailProgram;
    QLabel* lblDefaultMailProgram;
    QCheckBox* chkSetAsDefaultMailProgram;
    QTreeView* lvwAccount;
    QLabel* lblSetAccountPasswordPrompt;
    QCheckBox* chkSetAccountPasswordNow;
    QCheckBox* chkAddAccountNow;
    QWidget* pnlAddressList;
    QTreeView* lvwAddressSource;
    QCheckBox* chkAutoImportAddress;
    QWidget* pnlImportOtherAddress;
    QCheckBox* chkImportOtherAddressNow;
    QPushButton* btnNextOrFinish;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void Build();

    bool allowCancel_;
    bool defaultShown_ = false;       // pnlDefaultMailProgram on the page
    bool passwordPromptShown_ = false;  // chkSetAccountPasswordNow on the page
    QStandardItemModel* programModel_;
    QStandardItemModel* accountModel_;
    QStandardItemModel* addressModel_;
};

// The wizard while the start-up runs it.
extern TfrmFirstUseWizard* frmFirstUseWizard;
// The start-up's run: no owner, no cancelling; answers whether friends were
// imported.
bool RunFirstUseWizardAtStartUp();

}  // namespace config
