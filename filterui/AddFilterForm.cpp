/*
 * Walks the user from one message to a new filter through pages: the choice of a kind, a page for
 * that kind, and a finish page. The WizardKinds table drives it: each row gives a kind's option,
 * its page and the member functions that build, check, fill and save it, and page numbers follow
 * from the row's place. Init first gathers the message's data, then decides which kinds are
 * offered and fills the pages. Finish goes through SaveFilter, Advanced hands the selection to a
 * separate editor, and both end in Finish(), which turns resultId_ into the dialog's result.
 */
#include "filterui/AddFilterForm.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "filtering/CountriesFile.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/MessageRecord.h"
#include "filtering/widgets/DialogProcs.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "filterui/HeaderFilterForm.h"
#include "filterui/SenderFilterForm.h"
#include "filterui/SubjectMessageTextFilterForm.h"
#include "platform/AsciiText.h"
#include "platform/Hooks.h"
#include "platform/MailAddress.h"
#include "platform/QtText.h"
#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/WizardFrame.h"
#include "records/widgets/NestedDialogs.h"

using filtering::AnalyzeReceivedField;
using filtering::ExtractAddressesByName;
using filtering::HeaderTypeReceived;
using filtering::TCountriesFile;
using filtering::TFiltersFile;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::TStringList;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::ctNoCondition;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::foAddressPartOnly;
using filtering::ftCountry;
using filtering::ftHeader;
using filtering::ftMessageText;
using filtering::ftSender;
using filtering::ftSubject;

using records::AppInfo;
using records::FiltersFileName;
using records::GetEmailDomain;
using records::GetEmailUser;
using records::GetHeaderLineName;
using records::GetHeaderLineValue;
using records::SetBusyCursor;
using records::TSettings;

using filtering::widgets::ConfirmFilterChange;

using records::widgets::AnyCheckListBoxItemChecked;
using records::widgets::DrawWizardLogo;
using records::widgets::MemoTextToStored;
using records::widgets::ShowHelpContext;
using records::widgets::StoredByteCount;
using records::widgets::StoredToMemoText;

namespace filterui {

namespace {

// The busy cursor for the life of the object.
struct TBusy {
    // Objects of this type nest: Init holds one while FillSenderList and FillHeaderList each make
    // their own.
    TBusy() { SetBusyCursor(true); }
    ~TBusy() { SetBusyCursor(false); }
};

QLabel* Prompt(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Shared by the three pages on which the user marks words in a text.
QString WordsPrompt() { return platform::LoadQStr(sPleaseSelectWordsWhichYouWantTo); }

}  // namespace

// A kind the wizard offers: its choice on the type page, its page, and the
// page's own code (what makes the choice available, the page's check, the
// filter it builds, the editor Advanced opens, what Finish stores).
struct TfrmAddFilter::TWizardKind {
    // The filter type that PageOf searches for.
    uint8_t kind;
    TFilterUiText option;
    const char* optionName;
    const char* pageName;
    // Gets the layout of an empty page and adds the controls; it runs before the message has been
    // read.
    void (TfrmAddFilter::*build)(QVBoxLayout* page);
    // Asked once, in Init, after the message's data has been gathered.
    bool (TfrmAddFilter::*offered)() const;
    bool (TfrmAddFilter::*check)();  // null: the page's choice is always usable
    void (TfrmAddFilter::*fill)(TGeneralFilterRecord& d, const TSettings& settings) const;  // null: no filter
    std::unique_ptr<TFilterEditorBase> (TfrmAddFilter::*advanced)(QWidget* owner) const;  // null: no Advanced
    // Returns whether the wizard may close, not whether something was stored.
    bool (TfrmAddFilter::*save)();
};

// Row n belongs to radio button n of the type page and to page n + 1: ftCountry is row 3, so its
// page is 4. Reordering rows moves buttons and pages together, and a new row needs no change to
// the page arithmetic.
const TfrmAddFilter::TWizardKind TfrmAddFilter::WizardKinds[] = {
    {ftSender, sSenderFilterKeyS, "optSenderFilterType", "tbshtSenderFilter", &TfrmAddFilter::BuildSenderPage,
     &TfrmAddFilter::SenderOffered, nullptr, &TfrmAddFilter::FillSenderFilter, &TfrmAddFilter::SenderEditor,
     &TfrmAddFilter::StoreFilter},
    {ftSubject, sSubjectFilterKeyU, "optSubjectFilterType", "tbshtSubjectFilter", &TfrmAddFilter::BuildSubjectPage,
     &TfrmAddFilter::SubjectOffered, &TfrmAddFilter::CheckSubjectPage, &TfrmAddFilter::FillSubjectFilter,
     &TfrmAddFilter::SubjectEditor, &TfrmAddFilter::StoreFilter},
    {ftMessageText, sMessageTextFilterKeyT, "optMessageTextFilterType", "tbshtMessageTextFilter",
     &TfrmAddFilter::BuildMessageTextPage, &TfrmAddFilter::MessageTextOffered, &TfrmAddFilter::CheckMessageTextPage,
     &TfrmAddFilter::FillMessageTextFilter, &TfrmAddFilter::MessageTextEditor, &TfrmAddFilter::StoreFilter},
    {ftCountry, sCountryFilterKeyC, "optCountryFilterType", "tbshtCountryFilter", &TfrmAddFilter::BuildCountryPage,
     &TfrmAddFilter::CountryOffered, &TfrmAddFilter::CheckCountryPage, nullptr, nullptr,
     &TfrmAddFilter::MarkCountries},
    {ftHeader, sHeaderFilterKeyE, "optHeaderFilterType", "tbshtHeaderFilter", &TfrmAddFilter::BuildHeaderPage,
     &TfrmAddFilter::HeaderOffered, &TfrmAddFilter::CheckHeaderPage, &TfrmAddFilter::FillHeaderFilter,
     &TfrmAddFilter::HeaderEditor, &TfrmAddFilter::StoreFilter},
};

// Gives -1 for a kind that has no row in the table.
int TfrmAddFilter::PageOf(uint8_t kind) {
    for (size_t n = 0; n < std::size(WizardKinds); ++n)
        if (WizardKinds[n].kind == kind) return static_cast<int>(n) + 1;
    return -1;
}

// The page after those of the kinds: with five rows it is 6.
int TfrmAddFilter::FinishPage() { return static_cast<int>(std::size(WizardKinds)) + 1; }

// Null for the type page and the finish page, which belong to no kind; callers test for it.
const TfrmAddFilter::TWizardKind* TfrmAddFilter::KindOfPage(int page) {
    return page >= 1 && page < FinishPage() ? &WizardKinds[page - 1] : nullptr;
}

// These tests read the members that Init fills, so before that they would offer nothing.
bool TfrmAddFilter::SenderOffered() const { return !senderLines_.empty(); }
bool TfrmAddFilter::SubjectOffered() const { return !subject_.empty(); }
// Either form of the text is enough, since the page can show one without the other.
bool TfrmAddFilter::MessageTextOffered() const { return !rawText_.empty() || !plainText_.empty(); }
bool TfrmAddFilter::CountryOffered() const { return !countryCodes_.empty(); }
bool TfrmAddFilter::HeaderOffered() const { return !headerLines_.empty(); }

TfrmAddFilter::TfrmAddFilter(QWidget* owner, const TMessageRecord& message)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      message_(message) {
    // The record is cleared before anything else because the fill functions set just the fields
    // their kind needs.
    setModal(true);
    filterRecord_.Clear();
    Build();
    Init();
}

void TfrmAddFilter::Build() {
    setWindowTitle(platform::LoadQStr(sNewFilterWizard));
    auto* frame = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    frame->addLayout(top);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    top->addWidget(imgLogo, 0, Qt::AlignTop);
    pgctrWizard = new QStackedWidget(this);
    pgctrWizard->setObjectName("pgctrWizard");
    pgctrWizard->setFixedSize(440, 300);
    top->addWidget(pgctrWizard, 1);

    // Appends a page and returns its layout. The order of the calls fixes the page indexes: the
    // type page first, then the kinds in table order, then the finish page.
    auto newPage = [this](const char* name) {
        auto* page = new QWidget(pgctrWizard);
        page->setObjectName(name);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(8, 4, 4, 4);
        pgctrWizard->addWidget(page);
        return layout;
    };

    QVBoxLayout* type = newPage("tbshtFilterType");
    type->addWidget(Prompt(platform::LoadQStr(sPleaseChooseTheTypeOfYourNew), this));
    for (const TWizardKind& kind : WizardKinds) {
        auto* option = new QRadioButton(platform::LoadQStr(kind.option), this);
        option->setObjectName(kind.optionName);
        // Kept in table order, so an index into typeOptions_ is also an index into WizardKinds.
        typeOptions_.push_back(option);
        type->addWidget(option);
    }
    type->addStretch(1);
    for (const TWizardKind& kind : WizardKinds) (this->*kind.build)(newPage(kind.pageName));

    QVBoxLayout* finish = newPage("tbshtFinish");
    finish->addWidget(Prompt(platform::LoadQStr(sYouCanClickFinishToCreateFilter), this));
    finish->addWidget(Prompt(platform::LoadQStr(sIfYouWantToSpecifyMoreDetail), this));
    finish->addWidget(Prompt(platform::LoadQStr(sYouCanAlsoClickBackToSpecify), this));
    finish->addStretch(1);

    auto* buttons = new QHBoxLayout;
    btnAdvanced = new QPushButton(platform::LoadQStr(sAdvancedKeyA), this);
    btnAdvanced->setObjectName("btnAdvanced");
    btnPrevious = new QPushButton(platform::LoadQStr(sBackKeyB), this);
    btnPrevious->setObjectName("btnPrevious");
    btnNextOrFinish = new QPushButton(platform::LoadQStr(sNextKeyN), this);
    btnNextOrFinish->setObjectName("btnNextOrFinish");
    btnNextOrFinish->setDefault(true);
    btnCancel = new QPushButton(platform::LoadQStr(sCancel), this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton(platform::LoadQStr(sHelpKeyH), this);
    btnHelp->setObjectName("btnHelp");
    buttons->addWidget(btnAdvanced);
    buttons->addStretch(1);
    for (QPushButton* button : {btnPrevious, btnNextOrFinish, btnCancel, btnHelp}) buttons->addWidget(button);
    frame->addLayout(buttons);
    // The dialog follows its layout's size hint and cannot be resized by the user.
    frame->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
    connect(btnNextOrFinish, &QPushButton::clicked, this, [this] { btnNextOrFinishClick(); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { btnAdvancedClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(1004); });
}

void TfrmAddFilter::BuildSenderPage(QVBoxLayout* sender) {
    sender->addWidget(Prompt(platform::LoadQStr(sPleaseSelectTheEmailAddressWhichYou), this));
    lstSenderEmailAddress = new QListView(this);
    lstSenderEmailAddress->setObjectName("lstSenderEmailAddress");
    // QStringListModel makes its items editable, so editing has to be switched off in the view.
    lstSenderEmailAddress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    senderModel_ = new QStringListModel(this);
    lstSenderEmailAddress->setModel(senderModel_);
    chkIgnoreUserName = new QCheckBox(platform::LoadQStr(sIgnoreTheUserNameKeyI), this);
    chkIgnoreUserName->setObjectName("chkIgnoreUserName");
    sender->addWidget(lstSenderEmailAddress);
    sender->addWidget(chkIgnoreUserName);
    // Refills the list, as the rows show either whole addresses or domains alone. The clicked
    // signal comes from the user's clicks and not from setChecked.
    connect(chkIgnoreUserName, &QCheckBox::clicked, this, [this] { chkIgnoreUserNameClick(); });
}

void TfrmAddFilter::BuildSubjectPage(QVBoxLayout* subject) {
    subject->addWidget(Prompt(WordsPrompt(), this));
    edtSubject = new TSelectionLineEdit(this);
    edtSubject->setObjectName("edtSubject");
    // Read-only, but the text can still be selected, and the selection becomes the filter's words.
    edtSubject->setReadOnly(true);
    subject->addWidget(edtSubject);
    subject->addStretch(1);
}

void TfrmAddFilter::BuildMessageTextPage(QVBoxLayout* text) {
    text->addWidget(Prompt(WordsPrompt(), this));
    pgctrMessageText = new QTabWidget(this);
    pgctrMessageText->setObjectName("pgctrMessageText");
    rchedtCompressedMessageText = new QPlainTextEdit(this);
    rchedtCompressedMessageText->setObjectName("rchedtCompressedMessageText");
    rchedtCompressedMessageText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rchedtCompressedMessageText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rchedtOriginalMessageText = new QPlainTextEdit(this);
    rchedtOriginalMessageText->setObjectName("rchedtOriginalMessageText");
    rchedtOriginalMessageText->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPlainTextEdit* view : {rchedtCompressedMessageText, rchedtOriginalMessageText}) view->setReadOnly(true);
    // The plain text is tab 0 and the original tab 1; Init uses these numbers to hide a tab.
    pgctrMessageText->addTab(rchedtCompressedMessageText, platform::LoadQStr(sPlainText));
    pgctrMessageText->addTab(rchedtOriginalMessageText, platform::LoadQStr(sOriginalText));
    text->addWidget(pgctrMessageText);
    // Set before a tab change can happen, so the pointer is valid from the start.
    activeMessageText_ = rchedtCompressedMessageText;
    connect(pgctrMessageText, &QTabWidget::currentChanged, this, [this] { pgctrMessageTextChange(); });
}

void TfrmAddFilter::BuildCountryPage(QVBoxLayout* country) {
    country->addWidget(Prompt(platform::LoadQStr(sPleaseSelectCountryCodesWhichYouWant), this));
    clbCountryCode = new QListWidget(this);
    clbCountryCode->setObjectName("clbCountryCode");
    country->addWidget(clbCountryCode);
}

void TfrmAddFilter::BuildHeaderPage(QVBoxLayout* header) {
    header->addWidget(Prompt(platform::LoadQStr(sPleaseSelectTheMessageHeaderThatYou), this));
    lvwHeaderType = new QListView(this);
    lvwHeaderType->setObjectName("lvwHeaderType");
    lvwHeaderType->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwHeaderType->setSelectionBehavior(QAbstractItemView::SelectRows);
    headerModel_ = new QStringListModel(this);
    lvwHeaderType->setModel(headerModel_);
    header->addWidget(lvwHeaderType, 1);
    header->addWidget(Prompt(WordsPrompt(), this));
    edtHeader = new TSelectionLineEdit(this);
    edtHeader->setObjectName("edtHeader");
    edtHeader->setReadOnly(true);
    header->addWidget(edtHeader);
    chkLookForAddress = new QCheckBox(platform::LoadQStr(sOnlyLookForAddressInformationKeyL), this);
    chkLookForAddress->setObjectName("chkLookForAddress");
    header->addWidget(chkLookForAddress);
    // Rebuilds the list, since fields without an address disappear from it while the box is
    // checked.
    connect(chkLookForAddress, &QCheckBox::clicked, this, [this] { chkLookForAddressClick(); });
    // The shown text depends on the selection alone, so running the function for both signals of
    // one click gives the same result.
    connect(lvwHeaderType->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowSelectedHeader(); });
    connect(lvwHeaderType->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowSelectedHeader(); });
    // Mouse presses in a list view arrive at its viewport, so the event filter must sit there and
    // not on the view.
    lvwHeaderType->viewport()->installEventFilter(this);
}

// The order counts: the members are filled first, the offered functions read them, and the lists
// and texts are filled after that. UpdateButtons comes last because it looks at the checked option
// and the current page.
void TfrmAddFilter::Init() {
    TBusy busy;
    imgLogo->setPixmap(DrawWizardLogo());
    AddAddressLines();
    subject_ = message_.GetSubject();
    rawText_ = message_.GetAllPartsText();
    // Left empty when no part can be compressed; further down this hides the plain-text tab.
    plainText_ = message_.HasCompressiblePart() ? message_.GetAllPartsCompressedText() : std::string();
    const platform::THeaderList& header = message_.HeaderList();
    // The lines are kept as they stand, continuations included; FillHeaderList joins them into
    // fields.
    for (size_t i = 0; i < header.Count(); ++i) headerLines_.push_back(header.Line(i));
    TStringList addresses, hosts, countries;
    AnalyzeReceivedField(HeaderTypeReceived, message_.GetHeaderValue("Received"), addresses, hosts, countries);
    // Keeps each code once: US, CN, US becomes US, CN, and the sort below makes it CN, US.
    for (const std::string& code : countries)
        if (std::find(countryCodes_.begin(), countryCodes_.end(), code) == countryCodes_.end())
            countryCodes_.push_back(code);
    std::sort(countryCodes_.begin(), countryCodes_.end());

    // Checks the first kind that is offered. If none is, no button is checked, ChosenTypePage
    // returns the type page and Next stays disabled.
    bool checked = false;
    for (size_t n = 0; n < typeOptions_.size(); ++n) {
        const TWizardKind& kind = WizardKinds[n];
        const bool offered = (this->*kind.offered)();
        typeOptions_[n]->setEnabled(offered);
        if (offered && !checked) {
            typeOptions_[n]->setChecked(true);
            checked = true;
        }
    }

    FillSenderList();
    edtSubject->setText(platform::ShownText(subject_));
    rchedtOriginalMessageText->setPlainText(StoredToMemoText(rawText_));
    // Puts the cursor at the start so that the text is shown from its top.
    rchedtOriginalMessageText->moveCursor(QTextCursor::Start);
    if (!plainText_.empty()) {
        rchedtCompressedMessageText->setPlainText(StoredToMemoText(plainText_));
        rchedtCompressedMessageText->moveCursor(QTextCursor::Start);
    } else {
        // Without a plain text the original is the one tab left, and it has to be made current.
        pgctrMessageText->setTabVisible(0, false);
        pgctrMessageText->setCurrentIndex(1);
    }
    // Called directly because the tab widget sends no signal when its index did not change.
    pgctrMessageTextChange();
    for (const std::string& code : countryCodes_) {
        auto* item = new QListWidgetItem(platform::StoredTextToQString(code), clbCountryCode);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Every country begins checked, so the user takes away those that are not wanted.
        item->setCheckState(Qt::Checked);
    }
    FillHeaderList();
    pgctrWizard->setCurrentIndex(FilterTypePage);
    UpdateButtons();
}

void TfrmAddFilter::AddAddressLines() {
    for (const char* name : {"From", "Sender", "Reply-To", "Return-Path"}) {
        for (const platform::TMailAddress& address : platform::ParseAddressList(message_.GetHeaderValue(name)))
            if (!address.address.empty()) senderLines_.push_back(std::string(name) + ": " + address.address);
    }
}

// Both settings of the check box give one row per entry of senderLines_, in the same order. That
// lets the selected row survive a refill and lets FillSenderFilter use the row as an index into
// senderLines_.
void TfrmAddFilter::FillSenderList() {
    TBusy busy;
    // Read before the model is refilled, since setStringList resets it and the current index is
    // lost.
    const QModelIndex current = lstSenderEmailAddress->currentIndex();
    // The first fill has no current row and takes row 0.
    const int selected = current.isValid() ? current.row() : 0;
    QStringList lines;
    for (const std::string& line : senderLines_) {
        if (chkIgnoreUserName->isChecked())
            lines << platform::ShownText(GetHeaderLineName(line) + ": " + GetEmailDomain(GetHeaderLineValue(line)));
        else
            lines << platform::ShownText(line);
    }
    senderModel_->setStringList(lines);
    if (!lines.isEmpty())
        lstSenderEmailAddress->setCurrentIndex(senderModel_->index(std::min<int>(selected, lines.size() - 1)));
}

// Rebuilds the rows of the header list and, beside them, headerNames_, whose entry i is the name
// of row i. The two must be filled together, because SelectedHeaderName looks the name up by row.
void TfrmAddFilter::FillHeaderList() {
    TBusy busy;
    // Remembers the name and not the row, because toggling the address check box adds and removes
    // rows. It must be read before headerNames_ is cleared.
    const std::string remembered = SelectedHeaderName();
    QStringList items;
    headerNames_.clear();
    auto addField = [&](const std::string& field) {
        const std::string name = GetHeaderLineName(field);
        const std::string value = GetHeaderLineValue(field);
        // A field without a value has no words to choose and gets no row.
        if (value.empty()) return;
        std::string shown = value;
        if (chkLookForAddress->isChecked()) {
            TStringList addresses, hosts, countries;
            // Received fields need their own analysis; just the addresses it finds are shown, not
            // the hosts or countries.
            if (platform::SameText(name, "Received"))
                AnalyzeReceivedField(HeaderTypeReceived, value, addresses, hosts, countries);
            else
                ExtractAddressesByName(name, value, addresses, true, true);
            // In address mode a field without addresses is left out of the list.
            if (addresses.empty()) return;
            shown.clear();
            // Several addresses are joined by single blanks, with none in front of the first.
            for (const std::string& a : addresses) shown += (shown.empty() ? "" : " ") + a;
        }
        items << platform::ShownText(name + ": " + shown);
        // Pushed together with the row above, after the early returns, to keep both lists in step.
        headerNames_.push_back(name);
    };
    // Holds the field being gathered; it is handed to addField when the next named line starts or
    // when the lines end. "Received: from a", "\tby b", "Subject: hi" thus gives two rows.
    std::string field;
    for (const std::string& line : headerLines_) {
        // A line with a name starts a field; the lines after it continue it.
        const bool continues = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continues && !GetHeaderLineName(line).empty()) {
            if (!field.empty()) addField(field);
            field = line;
        } else if (!field.empty()) {
            field += "\r\n" + line;
        }
    }
    // The last field has no following line to flush it.
    if (!field.empty()) addField(field);
    headerModel_->setStringList(items);
    // Row 0 is the fallback when the remembered field is gone or there was none; -1 means an empty
    // list.
    int select = items.isEmpty() ? -1 : 0;
    for (size_t i = 0; i < headerNames_.size(); ++i) {
        // Where several fields share the name, the first of them is selected.
        if (!remembered.empty() && platform::SameText(headerNames_[i], remembered)) {
            select = static_cast<int>(i);
            break;
        }
    }
    if (select >= 0) lvwHeaderType->setCurrentIndex(headerModel_->index(select));
    // Needed for the empty list, where no row is selected and the old text must be cleared.
    ShowSelectedHeader();
}

// Uses the selection and not the current index, so clearing the selection counts as having no
// header; -1 stands for that.
int TfrmAddFilter::SelectedHeaderRow() const {
    const QModelIndexList rows = lvwHeaderType->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::string TfrmAddFilter::SelectedHeaderName() const {
    const int row = SelectedHeaderRow();
    // The bounds test covers the first fill, when headerNames_ is still empty; the result is then
    // an empty name.
    return row >= 0 && row < static_cast<int>(headerNames_.size()) ? headerNames_[static_cast<size_t>(row)]
                                                                    : std::string();
}

void TfrmAddFilter::ShowSelectedHeader() {
    const int row = SelectedHeaderRow();
    if (row < 0) {
        edtHeader->clear();
        return;
    }
    const QString item = headerModel_->index(row).data().toString();
    // Cuts after the first ": ", so later ones stay in the value: "Subject: hi: there" has it at
    // index 7, and the text from index 9 is "hi: there".
    edtHeader->setText(item.mid(item.indexOf(QStringLiteral(": ")) + 2));
}

// A press on the empty area below the rows clears the selection and with it the text field.
// Returning true keeps the press from the list view; a press on a row goes on as usual.
bool TfrmAddFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvwHeaderType->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!lvwHeaderType->indexAt(press->position().toPoint()).isValid()) {
            lvwHeaderType->selectionModel()->clear();
            ShowSelectedHeader();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Keeps activeMessageText_ on the visible view, from which the check and the filter take their
// words.
void TfrmAddFilter::pgctrMessageTextChange() {
    activeMessageText_ = pgctrMessageText->currentWidget() == rchedtOriginalMessageText
                             ? rchedtOriginalMessageText
                             : rchedtCompressedMessageText;
}

void TfrmAddFilter::chkIgnoreUserNameClick() { FillSenderList(); }

void TfrmAddFilter::chkLookForAddressClick() { FillHeaderList(); }

int TfrmAddFilter::CurrentPage() const { return pgctrWizard->currentIndex(); }

// Gives the page of the checked option, or the type page itself when none is checked; callers
// compare with FilterTypePage to find that out.
int TfrmAddFilter::ChosenTypePage() const {
    for (size_t n = 0; n < typeOptions_.size(); ++n)
        if (typeOptions_[n]->isChecked()) return static_cast<int>(n) + 1;
    return FilterTypePage;
}

void TfrmAddFilter::ShowPage(int page) {
    pgctrWizard->setCurrentIndex(page);
    UpdateButtons();
}

void TfrmAddFilter::UpdateButtons() {
    const int page = CurrentPage();
    btnPrevious->setEnabled(page != FilterTypePage);
    // A message with nothing to filter on offers no type to go on with.
    btnNextOrFinish->setEnabled(page != FilterTypePage || ChosenTypePage() != FilterTypePage);
    if (page == FinishPage()) {
        btnNextOrFinish->setText(platform::LoadQStr(sFinishKeyF));
        const TWizardKind* kind = KindOfPage(ChosenTypePage());
        // Country filters have no editor in the table, so Advanced stays hidden for them.
        btnAdvanced->setVisible(!kind || kind->advanced);
    } else {
        btnNextOrFinish->setText(platform::LoadQStr(sNextKeyN));
        btnAdvanced->setVisible(false);
    }
}

// From the finish page back to the chosen kind's page, and from there to the type page. The pages
// are not refilled, so selections made on them are kept.
void TfrmAddFilter::btnPreviousClick() {
    ShowPage(CurrentPage() == FinishPage() ? ChosenTypePage() : FilterTypePage);
}

// One button drives the whole path: the type page leads to the chosen kind, that page must pass
// its check to reach the finish page, and there the filter is saved.
void TfrmAddFilter::btnNextOrFinishClick() {
    const int page = CurrentPage();
    if (page == FilterTypePage) {
        if (ChosenTypePage() != FilterTypePage) ShowPage(ChosenTypePage());
    } else if (page != FinishPage()) {
        if (CheckPage()) ShowPage(FinishPage());
    } else if (CheckPage()) {
        // A country list that could not be written keeps the wizard open.
        if (SaveFilter()) Finish();
    }
}

bool TfrmAddFilter::CheckPage() {
    const TWizardKind* kind = KindOfPage(CurrentPage());
    // Passes a page that has no kind, or a kind with a null check, such as the sender page.
    return !kind || !kind->check || (this->*kind->check)();
}

namespace {

// The selected words, counted in the bytes they take when stored.
bool CheckWords(QWidget* control, const QString& selected) {
    if (selected.isEmpty()) {
        ShowWarning(control, platform::LoadStr(sSelectWordsToFilterOn));
        return false;
    }
    // Limits stored bytes and not characters, so a shorter text with letters beyond ASCII may be
    // refused; a text of exactly MaxConditionBytes passes.
    if (StoredByteCount(selected) > MaxConditionBytes) {
        ShowWarning(control, platform::LoadStr(sSelectNoMoreThan63Characters));
        return false;
    }
    return true;
}

}  // namespace

bool TfrmAddFilter::CheckSubjectPage() { return CheckWords(edtSubject, edtSubject->selectedText()); }

bool TfrmAddFilter::CheckMessageTextPage() {
    // Takes the selection of the visible tab; words marked in the other tab do not count.
    return CheckWords(activeMessageText_, activeMessageText_->textCursor().selectedText());
}

bool TfrmAddFilter::CheckCountryPage() {
    if (!AnyCheckListBoxItemChecked(clbCountryCode)) {
        ShowWarning(clbCountryCode, platform::LoadStr(sChooseCountryCodesToFilterOn));
        return false;
    }
    return true;
}

bool TfrmAddFilter::CheckHeaderPage() {
    // The header comes first because its name becomes part of the filter, and without it there is
    // no text to select from.
    if (SelectedHeaderRow() < 0) {
        ShowWarning(lvwHeaderType, platform::LoadStr(sSelectHeaderToFilterOn));
        return false;
    }
    return CheckWords(edtHeader, edtHeader->selectedText());
}

// Reads the row as shown, so with the user name ignored the result is the domain alone.
// FillSenderFilter goes back to senderLines_ instead, because it needs the whole address.
std::string TfrmAddFilter::SelectedSenderValue() const {
    const QModelIndex current = lstSenderEmailAddress->currentIndex();
    if (!current.isValid()) return {};
    return GetHeaderLineValue(FromShownHeaderText(current.data().toString()));
}

std::string TfrmAddFilter::SelectedMessageWords() const {
    // QTextCursor marks line breaks in its selected text with U+2029 instead of a newline, so the
    // text goes through the memo conversion.
    return MemoTextToStored(activeMessageText_->textCursor().selectedText());
}

// Sets the action from the user's default settings, then lets the chosen kind fill in the
// conditions. StoreFilter calls it once in the dialog's life, so the record still holds the
// cleared values for fields that are not set here.
void TfrmAddFilter::BuildFilterRecord() {
    TSettings settings;
    TGeneralFilterRecord& d = filterRecord_.Definition;
    d.FilterActionType = static_cast<uint8_t>(settings.GetDefaultFilterActionType());
    // Just the two actions with recipients carry extra information; the others get 0.
    d.ActionExtInfo = d.FilterActionType == faKillAfterComplaining    ? settings.GetDefaultComplainToActionExtInfo()
                      : d.FilterActionType == faKillAfterErrorMessage ? settings.GetDefaultSendErrorMessageToActionExtInfo()
                                                                      : 0;
    const TWizardKind* kind = KindOfPage(ChosenTypePage());
    if (kind && kind->fill) (this->*kind->fill)(d, settings);
}

void TfrmAddFilter::FillSenderFilter(TGeneralFilterRecord& d, const TSettings& settings) const {
    const QModelIndex current = lstSenderEmailAddress->currentIndex();
    const std::string address =
        current.isValid() ? GetHeaderLineValue(senderLines_[static_cast<size_t>(current.row())]) : "";
    d.FilterType = ftSender;
    if (chkIgnoreUserName->isChecked()) {
        d.ConditionType1 = ctNoCondition;
        d.ConditionText1.clear();
    } else {
        d.ConditionType1 = ctEquals;
        d.ConditionText1 = GetEmailUser(address);
    }
    d.ConditionText2 = GetEmailDomain(address);
    d.ConditionType2 = ctEquals;
    // Tells the filter where to look for the sender, taken from the user's default settings.
    d.ConditionExtInfo = settings.GetDefaultLookInConditionExtInfo();
}

void TfrmAddFilter::FillSubjectFilter(TGeneralFilterRecord& d, const TSettings&) const {
    d.FilterType = ftSubject;
    d.ConditionType1 = ctContains;
    // The selection is in display form and is converted back to the form of the message's header.
    d.ConditionText1 = FromShownHeaderText(edtSubject->selectedText());
}

void TfrmAddFilter::FillMessageTextFilter(TGeneralFilterRecord& d, const TSettings&) const {
    d.FilterType = ftMessageText;
    d.ConditionType1 = ctContains;
    d.ConditionText1 = SelectedMessageWords();
}

void TfrmAddFilter::FillHeaderFilter(TGeneralFilterRecord& d, const TSettings&) const {
    d.FilterType = ftHeader;
    d.ConditionType1 = ctContains;
    // The second text holds the name of the header field, the first the words looked for in it.
    d.ConditionText2 = SelectedHeaderName();
    d.ConditionText1 = FromShownHeaderText(edtHeader->selectedText());
    // Added with OR so that other options stay as they are; it limits the filter to addresses, as
    // the list did when the words were picked.
    if (chkLookForAddress->isChecked()) d.Options |= foAddressPartOnly;
}

bool TfrmAddFilter::SaveFilter() {
    const TWizardKind* kind = KindOfPage(ChosenTypePage());
    // Countries are saved by MarkCountries, the other kinds of the table by StoreFilter.
    return kind ? (this->*kind->save)() : StoreFilter();
}

// Marks the checked codes in the country list instead of making a filter record, so resultId_ is
// not touched. Codes the user unchecked are passed over, not unmarked. The first failure stops the
// loop and returns false, which keeps the wizard open.
bool TfrmAddFilter::MarkCountries() {
    TCountriesFile countries;
    for (int i = 0; i < clbCountryCode->count(); ++i) {
        const QListWidgetItem* item = clbCountryCode->item(i);
        if (item->checkState() == Qt::Checked && !countries.SetCountrySelected(FromQString(item->text()), true)) {
            ReportCountriesNotWritten();
            return false;
        }
    }
    return true;
}

// Returns true on each path, so the wizard closes even if the user declines or the write fails;
// success shows in resultId_ alone, which is set at the end.
bool TfrmAddFilter::StoreFilter() {
    BuildFilterRecord();
    // The wizard starts with a new filter; ConfirmFilterChange may turn it into the replacement of
    // an equal stored one and then sets both variables.
    bool editing = false;
    int32_t position = -1;
    // No check box is passed, as the wizard has none for killing by force.
    if (!ConfirmFilterChange(filterRecord_, editing, position, nullptr)) return true;
    TFiltersFile filters;
    const bool written = editing ? filters.UpdateAt(filterRecord_, position) : filters.Append(filterRecord_);
    if (!written) {
        filters.Stream.Clear();
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                        platform::FmtLoadStr(sFilterCouldNotBeWrittenFmt, {FiltersFileName}));
        return true;
    }
    // A replaced filter keeps its position as the id, an appended one has it in the record.
    resultId_ = editing ? position : filterRecord_.Id;
    return true;
}

void TfrmAddFilter::btnAdvancedClick() {
    // Hiding a dialog ends its event loop; the result is set below, before
    // that loop returns.
    hide();
    // The editor belongs to the wizard's own parent, since the wizard is hidden by now. Its
    // controls still hold the selections from which the editor is filled.
    QWidget* owner = parentWidget();
    std::unique_ptr<TFilterEditorBase> editor;
    if (const TWizardKind* kind = KindOfPage(ChosenTypePage()); kind && kind->advanced)
        editor = (this->*kind->advanced)(owner);
    // If the editor is cancelled, resultId_ stays unchanged; the wizard closes in both cases.
    if (editor && records::widgets::RunNestedDialog(*editor) == QDialog::Accepted) resultId_ = editor->FilterId();
    Finish();
}

std::unique_ptr<TFilterEditorBase> TfrmAddFilter::SenderEditor(QWidget* owner) const {
    // Starts from the value as shown, so an ignored user name does not reach the editor either.
    return std::make_unique<TfrmAddEditSenderFilter>(owner, SelectedSenderValue());
}

std::unique_ptr<TFilterEditorBase> TfrmAddFilter::SubjectEditor(QWidget* owner) const {
    return std::make_unique<TfrmAddEditSubjectMessageTextFilter>(owner, FromShownHeaderText(edtSubject->selectedText()),
                                                                 ftSubject);
}

std::unique_ptr<TFilterEditorBase> TfrmAddFilter::MessageTextEditor(QWidget* owner) const {
    // The same editor class serves subject and message text; the last argument tells it which.
    return std::make_unique<TfrmAddEditSubjectMessageTextFilter>(owner, SelectedMessageWords(), ftMessageText);
}

std::unique_ptr<TFilterEditorBase> TfrmAddFilter::HeaderEditor(QWidget* owner) const {
    // Passes on the address check box, the selected words and the field's name, the same three
    // things that FillHeaderFilter stores.
    return std::make_unique<TfrmAddEditHeaderFilter>(owner, chkLookForAddress->isChecked(),
                                                     FromShownHeaderText(edtHeader->selectedText()),
                                                     SelectedHeaderName());
}

// The dialog is accepted when an id was set, by StoreFilter or by the editor; a negative id gives
// Rejected.
void TfrmAddFilter::Finish() { done(resultId_ >= 0 ? QDialog::Accepted : QDialog::Rejected); }

}  // namespace filterui
