#pragma once
// The new-filter wizard: builds one sender, subject, message-text or header
// filter from a message, or marks the countries of its Received lines in the
// country list. Finish stores a filter with the default action; Advanced
// opens the full editor prefilled with the same choice. The dialog ends with
// OK when a filter was stored (ResultId is its position in "Filters.dat"),
// else with Cancel (also after the countries were marked).
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "filtering/FiltersFile.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStringListModel;
class QTabWidget;

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace filterui {

class TfrmAddFilter : public QDialog {
    Q_OBJECT
public:
    enum TPage { FilterTypePage, SenderPage, SubjectPage, MessageTextPage, CountryPage, HeaderPage, FinishPage };

    // The message must outlive the dialog.
    TfrmAddFilter(QWidget* owner, const filtering::TMessageRecord& message);

    // After OK: the position of the stored filter in "Filters.dat".
    int32_t ResultId() const { return resultId_; }

    int CurrentPage() const;
    // The type page's choice.
    TPage ChosenTypePage() const;
    // Whether the page's selection may be used (a warning and the focus on
    // the control when not).
    bool CheckPage();
    void BuildFilterRecord();
    // False when the chosen countries could not be written (told already).
    bool SaveFilter();
    const filtering::TFilterRecord& WorkingRecord() const { return filterRecord_; }

    void btnPreviousClick();
    void btnNextOrFinishClick();
    void btnAdvancedClick();
    void chkIgnoreUserNameClick();
    void chkLookForAddressClick();
    void pgctrMessageTextChange();

protected:
    // A click beside the header list's items clears its selection.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedWidget* pgctrWizard;
    QLabel* imgLogo;
    QRadioButton* optSenderFilterType;
    QRadioButton* optSubjectFilterType;
    QRadioButton* optMessageTextFilterType;
    QRadioButton* optCountryFilterType;
    QRadioButton* optHeaderFilterType;
    QListView* lstSenderEmailAddress;
    QCheckBox* chkIgnoreUserName;
    QLineEdit* edtSubject;
    QTabWidget* pgctrMessageText;
    QPlainTextEdit* rchedtCompressedMessageText;
    QPlainTextEdit* rchedtOriginalMessageText;
    QListWidget* clbCountryCode;
    QListView* lvwHeaderType;
    QLineEdit* edtHeader;
    QCheckBox* chkLookForAddress;
    QPushButton* btnPrevious;
    QPushButton* btnNextOrFinish;
    QPushButton* btnCancel;
    QPushButton* btnAdvanced;
    QPushButton* btnHelp;

    void Build();
    void Init();
    void AddAddressLines();
    void FillSenderList();
    void FillHeaderList();
    void ShowSelectedHeader();
    void UpdateButtons();
    void ShowPage(int page);
    // The selected sender line's value: the address, or its domain when the
    // user name is ignored.
    std::string SelectedSenderValue() const;
    int SelectedHeaderRow() const;
    std::string SelectedHeaderName() const;
    std::string SelectedMessageWords() const;
    // The finish: OK when a filter was stored, else Cancel.
    void Finish();

    const filtering::TMessageRecord& message_;
    int32_t resultId_ = -1;
    filtering::TFilterRecord filterRecord_;
    std::string subject_;
    std::string rawText_;
    std::string plainText_;
    std::vector<std::string> senderLines_;
    std::vector<std::string> countryCodes_;
    std::vector<std::string> headerLines_;
    std::vector<std::string> headerNames_;  // of the header list's items
    QPlainTextEdit* activeMessageText_ = nullptr;
    QStringListModel* senderModel_ = nullptr;
    QStringListModel* headerModel_ = nullptr;
};

}  // namespace filterui
