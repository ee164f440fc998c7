/*
 * Shows the stored filters in one list per kind, plus a country list and a page of header checks,
 * and writes changes to the files as they are made. Filters are read in one pass by
 * FillFilterLists, which sorts them into list models and check combo boxes; rows and checkTags_
 * then refer to records by their position in the file. Edits go through the editor dialogs and set
 * filtersChanged_, which makes the destructor sort the records. Countries live in a file of their
 * own and are loaded when their page is first opened. The flags initializing_ and countryFilling_
 * keep changes made by code from being taken for the user's.
 */
#include "filterui/FiltersForm.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "filtering/CountriesFile.h"
#include "filtering/ImportAddresses.h"
#include "filtering/widgets/DialogProcs.h"
#include "filterui/AttachmentFilterForm.h"
#include "filterui/DateFilterForm.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "filterui/FindFilterForm.h"
#include "filterui/HeaderFilterForm.h"
#include "filterui/ListDialogCommon.h"
#include "filterui/PriorityFilterForm.h"
#include "filterui/SenderFilterForm.h"
#include "filterui/SizeFilterForm.h"
#include "filterui/SubjectMessageTextFilterForm.h"
#include "filterui/models/FilterListModel.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/QtText.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/SharedProcs.h"
#include "records/Settings.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/NestedDialogs.h"

using filtering::FillActionsForCategory;
using filtering::FiltersBackupPath;
using filtering::TCodedTextList;
using filtering::TCountriesFile;
using filtering::TCountryInfo;
using filtering::FilterKindsOf;
using filtering::FindFilterKind;
using filtering::TFilterEditorKind;
using filtering::TFilterKind;
using filtering::TFilterKindGroup;
using filtering::TFilterTypeSet;
using filtering::faIgnore;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::ftAttachment;
using filtering::ftCountry;
using filtering::ftDate;
using filtering::ftHeader;
using filtering::ftMessageText;
using filtering::ftNone;
using filtering::ftPriority;
using filtering::ftSender;
using filtering::ftSize;
using filtering::ftSubject;

using records::AppInfo;
using records::ReportUnableToWrite;
using records::TSettings;

using filtering::widgets::ShowComplainToMenuForCombo;
using filtering::widgets::SortListViewByColumn;
using filtering::widgets::UpdateRecipientsButton;

using records::widgets::RefreshListView;

namespace filterui {

namespace {

constexpr int HelpContext = 1007;

// The filters listed (the header checks fill the Other tab), and those a
// backup and an import take.
constexpr TFilterTypeSet ListedCategories = FilterKindsOf({TFilterKindGroup::Category, TFilterKindGroup::Check});
// The header checks are left out, so the choices of the Other tab are not part of a backup. The
// country marks are not either, as they belong to TCountriesFile.
constexpr TFilterTypeSet BackupCategories = FilterKindsOf({TFilterKindGroup::Category});

// The editor of a tab's kind, for a record to add (position -1) or edit.
using TEditorOpener = std::unique_ptr<TFilterEditorBase> (*)(QWidget* owner, int32_t position, bool isEdit,
                                                             uint8_t kind);
template <class TEditor>
std::unique_ptr<TFilterEditorBase> OpenEditorOf(QWidget* owner, int32_t position, bool isEdit, uint8_t kind) {
    // Editors that serve several kinds take the kind as a fourth argument. The test is made at
    // compile time and the unused branch is discarded, so an editor without that constructor still
    // compiles.
    if constexpr (std::is_constructible_v<TEditor, QWidget*, int32_t, bool, uint8_t>)
        return std::make_unique<TEditor>(owner, position, isEdit, kind);
    else
        return std::make_unique<TEditor>(owner, position, isEdit);
}

// A tab per kind with an editor, in the tabs' order: its caption, kind and
// editor. The sheet is "tbsht" + the kind's name, its list "lvw" + the name,
// and the list's settings go by the name.
struct TTabInfo {
    TFilterUiText Caption;
    uint8_t Category;
    TEditorOpener OpenEditor;
    // The result is dereferenced without a test, so Category has to be a kind that FindFilterKind
    // knows.
    const TFilterKind& Kind() const { return *FindFilterKind(Category); }
};
// The index of an entry is also the index of its page in pgctrFilters and of its list in lists_.
// Moving an entry therefore moves all three, and the tab constants of the form, such as
// tabMessageText, have to follow.
constexpr TTabInfo Tabs[TfrmFilters::FilterTabCount] = {
    {sTabMessageText, ftMessageText, OpenEditorOf<TfrmAddEditSubjectMessageTextFilter>},
    {sTabSubject, ftSubject, OpenEditorOf<TfrmAddEditSubjectMessageTextFilter>},
    {sTabSender, ftSender, OpenEditorOf<TfrmAddEditSenderFilter>},
    {sHeaderTitle, ftHeader, OpenEditorOf<TfrmAddEditHeaderFilter>},
    {sTabPriority, ftPriority, OpenEditorOf<TfrmAddEditPriorityFilter>},
    {sTabDate, ftDate, OpenEditorOf<TfrmAddEditDateFilter>},
    {sTabSize, ftSize, OpenEditorOf<TfrmAddEditSizeFilter>},
    {sTabAttachment, ftAttachment, OpenEditorOf<TfrmAddEditAttachmentFilter>},
};
// Every kind with an editor has its tab, once.
static_assert([] {
    for (const TFilterKind& kind : filtering::kFilterKinds) {
        int tabs = 0;
        for (const TTabInfo& tab : Tabs) tabs += tab.Category == kind.code ? 1 : 0;
        // Compiling stops when the numbers differ: a kind with an editor expects 1, so 0 for a
        // forgotten tab or 2 for a doubled one fails, and a kind without an editor expects 0.
        if (tabs != (kind.editor != TFilterEditorKind::None ? 1 : 0)) return false;
    }
    return true;
}());

struct TCheckInfo {
    int Group;  // heading above the check; 0 when it shares the one above
    TFilterUiText Caption;
    const char* Combo;
    const char* Button;
};
// The position in this table is the check number used throughout the form. The order has to match
// the categories, because FillFilterLists gets the number by subtracting
// GetSpecialCheckCategory(0) from a record's category.
const TCheckInfo Checks[TfrmFilters::CheckCount] = {
    {sIfSendersAddress, sIsAnInvalidAddress, "cboSendersAddressIsInvalid", "btnSendersAddressIsInvalid"},
    {0, sIsNotTheReplyAddress, "cboSendersAddressIsNotReply", "btnSendersAddressIsNotReply"},
    {0, sEqualsRecipientAddress, "cboSendersAddressEqualsRecipient", "btnSendersAddressEqualsRecipient"},
    {sIfRecipientsAddress, sIsNotYourAddress, "cboRecipientsAddressIsNotYourAddress",
     "btnRecipientsAddressIsNotYourAddress"},
    {sIfDateFieldOfHeader, sIsAnInvalidDate, "cboDateIsInvalid", "btnDateIsInvalid"},
    {sIfReceivedFieldOfHeader, sIsAnInvalidField, "cboReceivedFieldIsInvalid",
     "btnReceivedFieldIsInvalid"},
};

}  // namespace

uint8_t TfrmFilters::CategoryOfTab(int tab) {
    // The Country and Other pages and an index of -1 give ftNone, as they have no entry in Tabs.
    return tab >= 0 && tab < FilterTabCount ? Tabs[tab].Category : ftNone;
}

TfrmFilters::TfrmFilters(QWidget* owner, TFilteringOptionsOpener* filteringOptions)
    : TListDialog(owner, "frmFilters", sFilters, HelpContext), filteringOptions_(filteringOptions) {
    // -1 means that a check has no record in the file; positions start at 0, so a zero fill would
    // point at a real record.
    checkTags_.fill(-1);
    Build();
    Init();
}

// Sorting waits until the form goes away. While it is open, list rows and checkTags_ hold file
// positions, and moving records would leave them pointing at other filters.
TfrmFilters::~TfrmFilters() {
    if (filtersChanged_) SortRecords();
}

void TfrmFilters::Build() {
    setMinimumSize(606, 390);
    resize(640, 460);
    pgctrFilters = new QTabWidget(this);
    pgctrFilters->setObjectName("pgctrFilters");
    for (int tab = 0; tab < FilterTabCount; ++tab) {
        auto* sheet = new QWidget(pgctrFilters);
        // The object names are put together from the kind's name, and Init uses the same name as
        // the key of the list's sort settings.
        sheet->setObjectName(QStringLiteral("tbsht") + QLatin1String(Tabs[tab].Kind().name));
        TFilterList& list = lists_[static_cast<size_t>(tab)];
        list.Model = new TFilterListModel(TFilterListModel::KindOfCategory(Tabs[tab].Category), this);
        list.View = CreateFilterListView(sheet, list.Model, ("lvw" + std::string(Tabs[tab].Kind().name)).c_str());
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(list.View);
        pgctrFilters->addTab(sheet, platform::LoadQStr(Tabs[tab].Caption));
        // tab is captured by value, because the loop variable has moved on by the time a header is
        // clicked.
        ConnectList(list.View, [this, tab](int column) { ListColumnClick(tab, column); });
    }

    auto* country = new QWidget(pgctrFilters);
    country->setObjectName("tbshtCountry");
    countryModel = new QStandardItemModel(0, 2, this);
    countryModel->setObjectName("countryModel");
    countryModel->setHorizontalHeaderLabels(
        {platform::LoadQStr(sCountryCodeColumn), platform::LoadQStr(sCountryNameColumn)});
    lvwCountry = new QTreeView(country);
    lvwCountry->setObjectName("lvwCountry");
    lvwCountry->setModel(countryModel);
    lvwCountry->setRootIsDecorated(false);
    lvwCountry->setUniformRowHeights(true);
    lvwCountry->setAllColumnsShowFocus(true);
    lvwCountry->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwCountry->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwCountry->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwCountry->header()->setSectionResizeMode(QHeaderView::Stretch);
    lvwCountry->header()->setSectionsClickable(false);
    // itemChanged does not tell a click from a change made by code, so countryFilling_ holds back
    // the writing during a fill. Column 0 is the one with the check box; changes in the name
    // column are of no interest.
    connect(countryModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (!countryFilling_ && item->column() == 0) PersistCountryMark(item->row());
    });
    lblCountryFilterActionTitle = new QLabel(platform::LoadQStr(sCountryActionTitle), country);
    lblCountryFilterActionTitle->setObjectName("lblCountryFilterActionTitle");
    cboCountryFilterActionType = new QComboBox(country);
    cboCountryFilterActionType->setObjectName("cboCountryFilterActionType");
    lblCountryFilterActionTitle->setBuddy(cboCountryFilterActionType);
    connect(cboCountryFilterActionType, &QComboBox::activated, this, [this] {
        const int code = SelectedCode(cboCountryFilterActionType);
        // A negative code means no selection, and the cast below would turn -1 into 255.
        if (code < 0) return;
        // The action is written at once, since this form has no OK step that would collect
        // changes.
        TCountriesFile countries;
        if (!countries.SetActionType(static_cast<uint8_t>(code))) ReportCountriesNotWritten();
    });
    auto* countryLayout = new QVBoxLayout(country);
    countryLayout->setContentsMargins(4, 4, 4, 4);
    countryLayout->addWidget(lvwCountry, 1);
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(lblCountryFilterActionTitle);
    actionRow->addWidget(cboCountryFilterActionType, 1);
    countryLayout->addLayout(actionRow);
    pgctrFilters->addTab(country, platform::LoadQStr(sCountryTab));
    pgctrFilters->addTab(BuildOtherTab(), platform::LoadQStr(sOtherTab));
    // Wide enough at first for every tab's caption without scroll arrows.
    if (auto* tabs = pgctrFilters->findChild<QTabBar*>())
        resize(std::max(width(), tabs->sizeHint().width() + 2 * 12), height());
    // Connected after the pages are in. Adding the first page already emits currentChanged, and
    // the handler ends in UpdateActions, which uses the check boxes created below.
    connect(pgctrFilters, &QTabWidget::currentChanged, this, [this] { pgctrFiltersChange(); });

    chkShowYourFilters = new QCheckBox(platform::LoadQStr(sShowYourFiltersKeyY), this);
    chkShowYourFilters->setObjectName("chkShowYourFilters");
    chkShowStandardFilters = new QCheckBox(platform::LoadQStr(sShowStandardFiltersKeyS), this);
    chkShowStandardFilters->setObjectName("chkShowStandardFilters");
    // toggled also fires on setChecked, so the handlers return early while initializing_ is set.
    connect(chkShowYourFilters, &QCheckBox::toggled, this, [this] { chkShowYourFiltersClick(); });
    connect(chkShowStandardFilters, &QCheckBox::toggled, this, [this] { chkShowStandardFiltersClick(); });
    btnOptions = MakeCommandButton(this, "btnOptions", sOptionsKeyO);
    connect(btnOptions, &QPushButton::clicked, this, [this] { btnOptionsClick(); });
    LayOut(pgctrFilters, {chkShowYourFilters, chkShowStandardFilters, btnOptions});
}

// Builds the rows from Checks and stores the combo box and button of each check under its number.
// The controls get their items and values later, from Init and FillFilterLists.
QWidget* TfrmFilters::BuildOtherTab() {
    auto* other = new QWidget(pgctrFilters);
    other->setObjectName("tbshtOther");
    auto* grid = new QGridLayout(other);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (int check = 0; check < CheckCount; ++check) {
        const TCheckInfo& info = Checks[check];
        // A check with a heading opens a group, and each group after the first gets a line above
        // it. The first group has its heading in row 0 and its checks in rows 1 to 3; the next has
        // its line in row 4, heading in row 5 and check in row 6.
        if (info.Group != 0) {
            if (row > 0) {
                auto* line = new QFrame(other);
                line->setFrameShape(QFrame::HLine);
                grid->addWidget(line, row++, 0, 1, 3);
            }
            auto* heading = new QLabel(platform::LoadQStr(info.Group), other);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            grid->addWidget(heading, row++, 0, 1, 3);
        }
        auto* combo = new QComboBox(other);
        combo->setObjectName(info.Combo);
        auto* label = new QLabel(platform::LoadQStr(info.Caption), other);
        label->setBuddy(combo);
        auto* button = MakeCommandButton(other, info.Button, records::sComplainTo);
        button->setMinimumWidth(button->sizeHint().width());  // the caption whole
        checkCombos[static_cast<size_t>(check)] = combo;
        checkButtons[static_cast<size_t>(check)] = button;
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
        grid->addWidget(button, row++, 2);
        // The slots carry the name of the first check but serve all of them; the captured number
        // tells which one was used.
        connect(combo, &QComboBox::activated, this, [this, check] { cboSendersAddressIsInvalidClick(check); });
        connect(button, &QPushButton::clicked, this, [this, check] { btnSendersAddressIsInvalidClick(check); });
    }
    // The empty row after the last check takes the spare height, so the rows above keep together
    // at the top.
    grid->setRowStretch(row, 1);
    return other;
}

void TfrmFilters::Init() {
    // Held until the end, so that setting the two show boxes neither writes the settings back nor
    // fills the lists an extra time.
    initializing_ = true;
    TSettings settings;
    PlaceListDialog(this, settings.GetFiltersFormWidth(), settings.GetFiltersFormHeight(),
                    settings.GetFiltersFormWindowState());
    ApplyFontSize();
    chkShowYourFilters->setChecked(settings.GetShowUserFilters());
    chkShowStandardFilters->setChecked(settings.GetShowSystemFilters());
    TCodedTextList actions;
    FillActionsForCategory(ftCountry, actions);
    FillCodedCombo(cboCountryFilterActionType, actions);
    for (int check = 0; check < CheckCount; ++check) {
        FillActionsForCategory(GetSpecialCheckCategory(check), actions);
        FillCodedCombo(checkCombos[static_cast<size_t>(check)], actions);
    }
    for (int tab = 0; tab < FilterTabCount; ++tab) {
        TFilterList& list = lists_[static_cast<size_t>(tab)];
        const std::string name = Tabs[tab].Kind().name;
        list.SortColumn = settings.GetFilterViewColToSort(name);
        // Sized to the model's columns before the loop below writes by column index. The stored
        // sort column and directions have to be in place before FillFilterLists, which sorts by
        // them.
        list.Directions.assign(static_cast<size_t>(list.Model->columnCount()), 0);
        for (int c = 0; c < list.Model->columnCount(); ++c)
            list.Directions[static_cast<size_t>(c)] = settings.GetFilterViewColSortDirection(name, c);
    }
    // Needs the state of the show boxes, the items of the check combo boxes and the sort settings,
    // all prepared above.
    FillFilterLists();
    {
        TCountriesFile countries;
        SelectCode(cboCountryFilterActionType, countries.GetActionType());
    }
    pgctrFilters->setCurrentIndex(tabMessageText);
    // Called directly because setCurrentIndex emits nothing when that page is already the current
    // one.
    UpdateActions();
    initializing_ = false;
}

void TfrmFilters::ApplyFontSize() {
    // Read from the settings on each call, so the same method serves the start and a change made
    // in the options dialog.
    const int size = TSettings().GetFontSize();
    for (TFilterList& list : lists_) ApplyListFontSize(list.View, size);
    ApplyListFontSize(lvwCountry, size);
}

// Rebuilds the lists and the header checks from the file in one pass. Positions held from before
// are replaced, so it has to run after any change that may move or add records outside the
// editors, such as an import.
void TfrmFilters::FillFilterLists() {
    platform::UiHooks().SetBusyCursor(true);
    for (int check = 0; check < CheckCount; ++check) {
        // Every check starts as faIgnore without a record. The pass below overwrites this for the
        // checks that the file holds, so one without a record ends up showing Ignore.
        SelectCode(checkCombos[static_cast<size_t>(check)], faIgnore);
        checkTags_[static_cast<size_t>(check)] = -1;
    }
    filters_.SelectCategories(ListedCategories, chkShowYourFilters->isChecked(), chkShowStandardFilters->isChecked());
    // Rows are gathered here first, so each model is set once instead of growing with every
    // record.
    std::array<std::vector<TFilterListRow>, FilterTabCount> rows;
    for (filters_.First(); !filters_.Eof(); filters_.Next()) {
        filters_.Read(record_);
        const int32_t position = record_.Id;
        const uint8_t category = record_.Definition.FilterType;
        if (filtering::IsFilterKindGroup(category, TFilterKindGroup::Check)) {
            // Turns a category into a check number: a category two above
            // GetSpecialCheckCategory(0) gives 2, the third entry of Checks.
            const int check = category - GetSpecialCheckCategory(0);
            SelectCode(checkCombos[static_cast<size_t>(check)], record_.Definition.FilterActionType);
            // Keeps where the record lies, so that a later choice rewrites it instead of appending
            // a second one for the same check.
            checkTags_[static_cast<size_t>(check)] = position;
            // A header check has no row in a list; its combo box is its whole display.
            continue;
        }
        for (int tab = 0; tab < FilterTabCount; ++tab) {
            if (Tabs[tab].Category != category) continue;
            rows[static_cast<size_t>(tab)].push_back(
                TFilterListModel::MakeRow(lists_[static_cast<size_t>(tab)].Model->Kind(),
                                          position, record_));
        }
    }
    for (int tab = 0; tab < FilterTabCount; ++tab) {
        TFilterList& list = lists_[static_cast<size_t>(tab)];
        list.Model->SetRows(std::move(rows[static_cast<size_t>(tab)]));
        SortList(tab);
        // Done after sorting, so the selection lands on the row that is shown first.
        if (list.Model->rowCount() > 0) list.View->setCurrentIndex(list.Model->index(0, 0));
    }
    // Runs over all checks, not just those found in the file, since a combo box set back to
    // faIgnore needs its button updated too.
    for (int check = 0; check < CheckCount; ++check) UpdateCheckButton(check);
    platform::UiHooks().SetBusyCursor(false);
}

void TfrmFilters::SortList(int tab) {
    const TFilterList& list = lists_[static_cast<size_t>(tab)];
    SortFilterListView(list.View, list.SortColumn, list.Directions);
}

// Reads the whole country file into the model. It is run from pgctrFiltersChange when the Country
// page is first opened, so opening the form does not wait for it.
void TfrmFilters::FillCountryList() {
    platform::UiHooks().SetBusyCursor(true);
    countryFilling_ = true;
    countryModel->removeRows(0, countryModel->rowCount());
    TCountriesFile countries;
    TCountryInfo info;
    // GetCurrent both delivers the entry and ends the loop when it returns false; an empty file
    // leaves the list without rows.
    for (countries.First(); countries.GetCurrent(info); countries.Next()) {
        auto* code = new QStandardItem(platform::StoredTextToQString(info.code));
        code->setCheckable(true);
        code->setCheckState(info.selected ? Qt::Checked : Qt::Unchecked);
        code->setEditable(false);
        auto* name = new QStandardItem(platform::StoredTextToQString(info.name));
        name->setEditable(false);
        // The model takes ownership of both items, and the removeRows above deletes those of an
        // earlier fill.
        countryModel->appendRow({code, name});
    }
    if (countryModel->rowCount() > 0) lvwCountry->setCurrentIndex(countryModel->index(0, 0));
    countryFilling_ = false;
    platform::UiHooks().SetBusyCursor(false);
}

void TfrmFilters::PersistCountryMark(int row) {
    QStandardItem* item = countryModel->item(row, 0);
    if (!item) return;
    TCountriesFile countries;
    // The text of the item is the key of the country, so the code column has to show the stored
    // code unaltered. Each click is written on its own.
    if (!countries.SetCountrySelected(FromQString(item->text()), item->checkState() == Qt::Checked))
        ReportCountriesNotWritten();
}

int TfrmFilters::CurrentTab() const { return pgctrFilters->currentIndex(); }

// Has to run after anything that changes the page, the selected row or the number of rows, because
// it derives the enabled state from these and keeps none itself.
void TfrmFilters::UpdateActions() {
    const int tab = CurrentTab();
    const bool filterTab = tab >= 0 && tab < FilterTabCount;
    bool properties = false, remove = false, find = false;
    if (filterTab) {
        const TFilterList& list = lists_[static_cast<size_t>(tab)];
        // What may be edited or deleted depends on the selected record, so the rights are asked
        // for the row and not for the list.
        const TRowRights rights = SelectedRowRights(list.View, list.Model);
        properties = rights.Edit;
        remove = rights.Delete;
        // Find looks through the definitions' texts.
        find = list.Model->rowCount() > 0 && Tabs[tab].Kind().values == filtering::TFilterValues::Texts;
    }
    // On the Country and Other pages filterTab is false, which turns off adding and the show
    // boxes; properties, remove and find have stayed false as well. Import and backup concern all
    // kinds and stay on.
    atnAdd->setEnabled(filterTab);
    atnProperties->setEnabled(properties);
    atnDelete->setEnabled(remove);
    atnFind->setEnabled(find);
    chkShowYourFilters->setEnabled(filterTab);
    chkShowStandardFilters->setEnabled(filterTab);
    atnImport->setEnabled(true);
    atnBackup->setEnabled(true);
}

// Runs the editor belonging to the tab and brings its result into the list. The editor has written
// the file itself by the time it returns Accepted, so what remains is to show the record at the
// position it reports.
void TfrmFilters::OpenEditor(int tab, int32_t position, bool isEdit) {
    std::unique_ptr<TFilterEditorBase> editor = Tabs[tab].OpenEditor(this, position, isEdit, Tabs[tab].Category);
    // On Cancel nothing was written, so neither the list nor filtersChanged_ is touched.
    if (records::widgets::RunNestedDialog(*editor) != QDialog::Accepted) return;
    filtersChanged_ = true;
    const TFilterList& list = lists_[static_cast<size_t>(tab)];
    // The editor is asked again because adding can end as a rewrite: with isEdit false but
    // IsEdit() true, a new filter replaced an equal one, and its existing row has to be updated
    // rather than a row added.
    ShowEditedRecord(list.View, list.Model, editor->FilterId(), isEdit || editor->IsEdit());
}

void TfrmFilters::atnAddExecute() {
    const int tab = CurrentTab();
    if (tab < 0 || tab >= FilterTabCount) return;
    // -1 stands for a record that has no position yet.
    OpenEditor(tab, -1, false);
}

void TfrmFilters::atnPropertiesExecute() {
    const int tab = CurrentTab();
    if (tab < 0 || tab >= FilterTabCount) return;
    const TFilterList& list = lists_[static_cast<size_t>(tab)];
    const int row = SelectedRow(list.View);
    if (row < 0) return;
    // Rows can be sorted in any order, so the file position comes from the model and not from the
    // row number.
    OpenEditor(tab, list.Model->IdAt(row), true);
}

void TfrmFilters::atnDeleteExecute() {
    const int tab = CurrentTab();
    if (tab < 0 || tab >= FilterTabCount) return;
    const TFilterList& list = lists_[static_cast<size_t>(tab)];
    // The file counts as changed just when a record was really deleted; a refused question leaves
    // the flag alone.
    if (DeleteSelectedRecord(list.View, list.Model, sDeleteFilterQuestion))
        filtersChanged_ = true;
}

void TfrmFilters::atnFindExecute() {
    const int tab = CurrentTab();
    if (tab < 0 || tab >= FilterTabCount) return;
    TfrmFindFilter find(this, lists_[static_cast<size_t>(tab)].View);
    records::widgets::RunNestedDialog(find);
}

void TfrmFilters::atnImportExecute() {
    const std::string path = FiltersBackupPath();
    if (platform::UiHooks().AskMessage(
            platform::TMessageKind::Question, platform::LoadStr(records::sConfirm),
            platform::FmtLoadStr(sImportFiltersBackupQuestionFmt, {path}),
            platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    // A missing or unreadable backup is said so, not reported as imported.
    if (!platform::FileExists(path)) {
        ShowWarning(nullptr, platform::FmtLoadStr(sBackupFileMissingFmt, {path}));
        return;
    }
    platform::UiHooks().SetBusyCursor(true);
    // A negative count is a failure whose text is in ImportError. Zero is a completed import that
    // brought nothing, which is reported as done but needs no refill. Above zero, the lists no
    // longer match the file and are read again.
    const int count = filters_.ImportFile(path, BackupCategories, true, false);
    platform::UiHooks().SetBusyCursor(false);
    if (count < 0) {
        ShowWarning(nullptr, filters_.ImportError);
    } else {
        platform::UiHooks().ShowMessage(
            platform::TMessageKind::Information, AppInfo.ProductName,
            platform::FmtLoadStr(sImportedFiltersBackupFmt, {path}));
    }
    if (count > 0) {
        FillFilterLists();
        filtersChanged_ = true;
        UpdateActions();
    }
}

void TfrmFilters::atnBackupExecute() {
    BackupRecords(FiltersBackupPath(), BackupCategories, sBackedUpFiltersFmt);
}

void TfrmFilters::btnOptionsClick() {
    // The form can be created without an options opener; the button then does nothing.
    if (!filteringOptions_) return;
    const TOptionsRunResult result = filteringOptions_->FilteringOptions(this);
    if (!result.Saved) return;
    optionsSaved_ = true;
    // Set but not cleared here: the options can be opened several times while the form is up, and
    // a change from an earlier run has to outlast a later one without it.
    if (result.InboxRecentRuleChanged) inboxRecentRuleChanged_ = true;
    if (result.KilledRecentRuleChanged) killedRecentRuleChanged_ = true;
    // The font size may be among the saved options.
    ApplyFontSize();
}

void TfrmFilters::chkShowYourFiltersClick() {
    // Init sets the box from this very setting, and its toggled signal must not write it back or
    // refill the lists.
    if (initializing_) return;
    // Stored before the refill, though FillFilterLists reads the boxes and not the setting.
    TSettings().SetShowUserFilters(chkShowYourFilters->isChecked());
    RefillAfterShowChange();
}

void TfrmFilters::chkShowStandardFiltersClick() {
    if (initializing_) return;
    TSettings().SetShowSystemFilters(chkShowStandardFilters->isChecked());
    RefillAfterShowChange();
}

void TfrmFilters::RefillAfterShowChange() {
    FillFilterLists();
    // All lists are marked, but the call below redraws just the current one and clears its mark.
    // The others follow when their pages are opened.
    for (TFilterList& list : lists_) list.RedrawPending = true;
    pgctrFiltersChange();
}

// Does the work put off until a page is seen: filling the country list once, or redrawing a list
// marked by RefillAfterShowChange. UpdateActions follows in every case, since another page means
// another selection.
void TfrmFilters::pgctrFiltersChange() {
    const int tab = CurrentTab();
    if (tab == tabCountry && countryPending_) {
        FillCountryList();
        countryPending_ = false;
    } else if (tab >= 0 && tab < FilterTabCount && lists_[static_cast<size_t>(tab)].RedrawPending) {
        RefreshListView(lists_[static_cast<size_t>(tab)].View);
        lists_[static_cast<size_t>(tab)].RedrawPending = false;
    }
    UpdateActions();
}

void TfrmFilters::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent can come again, for instance after the window was minimized, but this concerns the
    // first showing alone: the message text list is painted afresh then and needs no further
    // redraw.
    if (firstPaint_) {
        firstPaint_ = false;
        lists_[tabMessageText].RedrawPending = false;
    }
}

void TfrmFilters::ListColumnClick(int tab, int column) {
    TFilterList& list = lists_[static_cast<size_t>(tab)];
    // SortColumn and Directions are passed as the list's own state, so the values stored below are
    // those after the click and FillFilterLists sorts the same way next time.
    SortListViewByColumn(list.View, column, list.SortColumn, list.Directions);
    TSettings settings;
    const std::string name = Tabs[tab].Kind().name;
    settings.SetFilterViewColToSort(name, static_cast<int8_t>(list.SortColumn));
    // One direction is stored, that of the current sort column; those of the other columns keep
    // their stored values.
    settings.SetFilterViewColSortDirection(name, list.SortColumn,
                                           static_cast<int8_t>(list.Directions[static_cast<size_t>(list.SortColumn)]));
}

void TfrmFilters::UpdateCheckButton(int check) {
    UpdateRecipientsButton(checkButtons[static_cast<size_t>(check)], checkCombos[static_cast<size_t>(check)]);
}

// Stores the action chosen for a header check, whichever check it is. The first choice creates the
// record and later ones rewrite it, so the file holds one record per check made here.
void TfrmFilters::cboSendersAddressIsInvalidClick(int check) {
    const auto c = static_cast<size_t>(check);
    const int action = SelectedCode(checkCombos[c]);
    if (action < 0) return;
    if (checkTags_[c] < 0) {
        // record_ is working space shared with FillFilterLists and the other handlers, so
        // leftovers of another filter are cleared before the category is set.
        record_.Clear();
        record_.Definition.FilterType = static_cast<uint8_t>(GetSpecialCheckCategory(check));
    } else {
        filters_.ReadAt(record_, checkTags_[c]);
        // Choosing the same action again must stop here: going on would replace the recipients
        // stored in ActionExtInfo with the defaults below.
        if (record_.Definition.FilterActionType == action) return;
    }
    TSettings settings;
    record_.Definition.FilterActionType = static_cast<uint8_t>(action);
    // The meaning of ActionExtInfo depends on the action, so a new action starts from the default
    // recipients of its kind and one without recipients gets 0. The old value is not carried over.
    record_.Definition.ActionExtInfo = action == faKillAfterComplaining    ? settings.GetDefaultComplainToActionExtInfo()
                                       : action == faKillAfterErrorMessage ? settings.GetDefaultSendErrorMessageToActionExtInfo()
                                                                           : uint16_t{0};
    const bool written = checkTags_[c] < 0 ? filters_.Append(record_) : filters_.UpdateAt(record_, checkTags_[c]);
    if (!written) {
        ReportUnableToWrite(filters_);
        // The choice shows what the file holds.
        int stored = faIgnore;
        // A check that has a record is read back, as record_ already holds the refused choice; one
        // without a record falls back to faIgnore, just as FillFilterLists would show it.
        if (checkTags_[c] >= 0) {
            filters_.ReadAt(record_, checkTags_[c]);
            stored = record_.Definition.FilterActionType;
        }
        SelectCode(checkCombos[c], stored);
        return;
    }
    // From here on the check has a record, so the next choice takes the UpdateAt path instead of
    // appending another.
    if (checkTags_[c] < 0) checkTags_[c] = record_.Id;
    UpdateCheckButton(check);
    filtersChanged_ = true;
}

// Changes the recipients of a check that is already stored. The action itself is not touched here;
// cboSendersAddressIsInvalidClick has written it at the time of the choice.
void TfrmFilters::btnSendersAddressIsInvalidClick(int check) {
    const auto c = static_cast<size_t>(check);
    // Without a record there is no place to keep recipients.
    if (checkTags_[c] < 0) return;
    // Read afresh, since record_ may hold a different filter from the last operation.
    filters_.ReadAt(record_, checkTags_[c]);
    const int action = SelectedCode(checkCombos[c]);
    // Both variables start from the stored value, because the menu call takes one for each kind of
    // action and just one applies. If the action is faKillAfterErrorMessage and the menu turns
    // error from 1 into 3, complaint is ignored and 3 is stored; for other actions complaint is
    // taken.
    uint16_t complaint = record_.Definition.ActionExtInfo, error = record_.Definition.ActionExtInfo;
    ShowComplainToMenuForCombo(checkButtons[c], checkCombos[c], complaint, error, GetSpecialCheckCategory(check));
    record_.Definition.ActionExtInfo = action == faKillAfterErrorMessage ? error : complaint;
    if (!filters_.UpdateAt(record_, checkTags_[c])) ReportUnableToWrite(filters_);
}

// Accepting, rejecting and closing the window all end in done, so the size and state are stored
// whichever way the form is left.
void TfrmFilters::done(int result) {
    TSettings settings;
    // Brackets the separate setters below so that they form one update of the settings; EndUpdate
    // has to follow on the same object.
    settings.BeginUpdate();
    StoreListDialog(
        this, [&](int state) { settings.SetFiltersFormWindowState(static_cast<int8_t>(state)); },
        [&](int width, int height) {
            settings.SetFiltersFormWidth(width);
            settings.SetFiltersFormHeight(height);
        });
    settings.EndUpdate();
    // Comes last because it hides the dialog, and StoreListDialog is to see the window as the user
    // left it.
    QDialog::done(result);
}

}  // namespace filterui
