#pragma once
// The new-filter wizard: builds one sender, subject, message-text or header
// filter from a message, or marks the countries of its Received lines in the
// country list. Finish stores a filter with the default action; Advanced
// opens the full editor prefilled with the same choice. The dialog ends with
// OK when a filter was stored (ResultId is its position in "Filters.dat"),
// else with Cancel (also after the countries were marked).
#include <cstdint>
#include <memory>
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
class QVBoxLayout;

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace records {
class TSettings;
}  // namespace records

namespace filterui {

class TFilterEditorBase;

class TfrmAddFilter : public QDialog {
    Q_OBJECT
public:
    // The pages: the type page, a page per kind the wizard offers (in the
    // order of its kinds, each a choice on the type page), the finish.
    static constexpr int FilterTypePage = 0;
    // The page of a filter kind; -1 for a kind the wizard does not offer.
    static int PageOf(uint8_t kind);
    static int FinishPage();

    // The message must outlive the dialog.
    TfrmAddFilter(QWidget* owner, const filtering::TMessageRecord& message);

    // After OK: the position of the stored filter in "Filters.dat".
    int32_t ResultId() const { return resultId_; }

    int CurrentPage() const;
    // The type page's choice: its kind's page, or the type page when none.
    int ChosenTypePage() const;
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
    // A kind the wizard offers, and its page's own code.
    struct TWizardKind;
    static const TWizardKind WizardKinds[];
    // The kind of a kind's page; null for the type and finish pages.
    static const TWizardKind* KindOfPage(int page);

    QStackedWidget* pgctrWizard;
    QLabel* imgLogo;
    std::vector<QRadioButton*> typeOptions_;  // in the order of the kinds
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
    void BuildSenderPage(QVBoxLayout* page);
    void BuildSubjectPage(QVBoxLayout* page);
    void BuildMessageTextPage(QVBoxLayout* page);
    void BuildCountryPage(QVBoxLayout* page);
    void BuildHeaderPage(QVBoxLayout* page);
    bool SenderOffered() const;
    bool SubjectOffered() const;
    bool MessageTextOffered() const;
    bool CountryOffered() const;
    bool HeaderOffered() const;
    bool CheckSubjectPage();
    bool CheckMessageTextPage();
    bool CheckCountryPage();
    bool CheckHeaderPage();
    void FillSenderFilter(filtering::TGeneralFilterRecord& d, const records::TSettings& settings) const;
    void FillSubjectFilter(filtering::TGeneralFilterRecord& d, const records::TSettings& settings) const;
    void FillMessageTextFilter(filtering::TGeneralFilterRecord& d, const records::TSettings& settings) const;
    void FillHeaderFilter(filtering::TGeneralFilterRecord& d, const records::TSettings& settings) const;
    std::unique_ptr<TFilterEditorBase> SenderEditor(QWidget* owner) const;
    std::unique_ptr<TFilterEditorBase> SubjectEditor(QWidget* owner) const;
    std::unique_ptr<TFilterEditorBase> MessageTextEditor(QWidget* owner) const;
    std::unique_ptr<TFilterEditorBase> HeaderEditor(QWidget* owner) const;
    // Stores the filter built from the page (false: the wizard stays open).
    bool StoreFilter();
    // Marks the chosen countries in the country list (false when it could not be written).
    bool MarkCountries();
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
