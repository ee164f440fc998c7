#pragma once
// The friends import wizard: page 0 picks one of the five address sources,
// "Next >" asks for its file when it needs one and imports at once, page 1
// reports how many friends' addresses were added.
#include <memory>
#include <string>

#include <QDialog>

#include "filtering/ImportAddresses.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace filtering::widgets {

class TfrmImportFriendsWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportFriendsWizard(QWidget* owner);
    ~TfrmImportFriendsWizard() override;

    void Init();
    bool RunImport();
    void UpdatePage();
    void btnNextOrFinishClick();
    void btnPreviousClick();

    // How many addresses the import added (-1 when it failed); whether any.
    int ImportedCount() const { return importedCount_; }
    bool AddressesImported() const { return addressesImported_; }

private:
    QLabel* imgLogo;
    QStackedWidget* pgctrWizard;
    QLabel* lblAddressTypePrompt;
    QRadioButton* optOutlookExpress;
    QRadioButton* optWab;
    QRadioButton* optCsv;
    QRadioButton* optTxt;
    QRadioButton* optBackupFile;
    QLabel* lblFinishPrompt;
    QPushButton* btnPrevious;
    QPushButton* btnNextOrFinish;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void Build();

    std::unique_ptr<filtering::TImportAddresses> importer_;
    std::string fileName_;
    int importedCount_ = 0;
    bool addressesImported_ = false;
};

}  // namespace filtering::widgets
