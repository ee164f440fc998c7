#pragma once
// "Import Email Accounts": page 0 picks the kind of account, Next reads the
// accounts found; page 1 lets the user tick those to import; page 2 offers to
// set their passwords, and Finish adds them to "Accounts.dat" under names no
// account holds. Afterwards AccountsImported and ImportedAccountIds tell the
// caller what was added. Nothing is written before Finish.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "config/ImportAccounts.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace config {

class TfrmImportAccountsWizard : public QDialog {
public:
    explicit TfrmImportAccountsWizard(QWidget* owner);
    ~TfrmImportAccountsWizard() override;

    void btnPreviousClick();
    void btnNextOrFinishClick();

    bool AccountsImported() const { return accountsImported_; }
    const std::vector<int32_t>& ImportedAccountIds() const { return importedAccountIds_; }

private:
    std::unique_ptr<TImportAccounts> Importer;
    std::string FileName;
    std::vector<records::TAccountRecord> FoundAccounts;
    bool IncludesPasswords = false;
    // Results.
    bool accountsImported_ = false;
    std::vector<int32_t> importedAccountIds_;

    QLabel* imgLogo;
    QStackedWidget* pgctrWizard;
    QRadioButton* optInternetAccountType;
    QRadioButton* optOutlookExpressAccountType;
    QTreeView* lvwAccount;
    QLabel* lblFinishPrompt;
    QLabel* lblSetPasswordPrompt;
    QCheckBox* chkSetPasswordNow;
    QPushButton* btnPrevious;
    QPushButton* btnNextOrFinish;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void ShowPage(int page);
    // Next on the account-type page: false when nothing was found.
    bool FindAccounts();
    void Finish();

    QStandardItemModel* accountModel_;
};

// What the account import and the first-use wizard share.

// A read-only report list: whole rows selected, no sorting, the system's
// icon font; the columns' captions (string-table numbers) and widths.
QTreeView* CreateReportView(QWidget* parent, const char* name, QStandardItemModel* model,
                            std::initializer_list<std::pair<int, int>> columns);
// Appends a row of read-only cells; the first one carries data (Qt::UserRole)
// and, when checkable, a check box that starts checked.
QStandardItem* AppendReportRow(QStandardItemModel* model, const QStringList& texts, bool checkable, int data);
// The found accounts as checked rows (name, POP3 host, user name; each row's
// data its index), the first row selected.
void FillAccountRows(QTreeView* view, QStandardItemModel* model, const std::vector<records::TAccountRecord>& accounts);
// Adds the accounts of the checked rows, each under a name no account holds
// (skipped when none is left); the ids of those added, in row order.
std::vector<int32_t> AddCheckedAccounts(const QStandardItemModel* model, const std::vector<records::TAccountRecord>& accounts);
// The account properties of each account in turn, the password focused;
// true when one of them added a mail program or web page.
bool SetAccountPasswords(QWidget* owner, const std::vector<int32_t>& ids);
// One warning box naming the accounts the importer's last read refused for a
// control character (none when it refused nothing), so that the user knows
// which accounts to set up by hand.
void ShowRefusedAccounts(const TImportAccounts& importer);

}  // namespace config
