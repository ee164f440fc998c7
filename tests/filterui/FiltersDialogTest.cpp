// The filters and friends dialogs over a fixture "Filters.dat": rows and
// cells per tab, the show boxes, the enable rules, the column sort and its
// settings, the fixed header checks, add/edit/delete with the sort at the
// end, country marks, import and backup with their failures, and the friends
// dialog with an import through the wizard.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>

#include "FilterUiTestSupport.h"
#include "filtering/CountriesFile.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterEditorBase.h"
#include "filterui/FiltersForm.h"
#include "filterui/FindFilterForm.h"
#include "filterui/FriendForm.h"
#include "filterui/FriendsForm.h"
#include "filtering/widgets/ImportFriendsWizardForm.h"
#include "filterui/SubjectMessageTextFilterForm.h"
#include "filterui/models/FilterListModel.h"
#include "filtering/ImportAddresses.h"
#include "platform/FileSystem.h"
#include "records/Settings.h"

using filtering::AllFilterTypes;
using filtering::FiltersBackupPath;
using filtering::FriendsBackupPath;
using filtering::TCountriesFile;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TImportAddressesFromBackupFile;
using filtering::ctContains;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctIsBlank;
using filtering::ctNone;
using filtering::faAccept;
using filtering::faIgnore;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::ffStandard;
using filtering::foCaseSensitive;
using filtering::ftAttachment;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftHeader;
using filtering::ftMailingList;
using filtering::ftMessageText;
using filtering::ftNone;
using filtering::ftPriority;
using filtering::ftRecipientNotYours;
using filtering::ftSender;
using filtering::ftSenderNotReplyAddress;
using filtering::ftSize;
using filtering::ftSubject;

using records::TSettings;

using filtering::widgets::TfrmImportFriendsWizard;

using filterui::TfrmAddEditSubjectMessageTextFilter;
using filterui::TfrmFilters;
using filterui::TfrmFindFilter;
using filterui::TfrmFriends;

using namespace filteruitest;
using filterui::SelectedCode;
using filterui::TFilterListModel;
using Rows = std::vector<std::vector<QString>>;

namespace {
// The action lists and recipients buttons of the six fixed checks, in their order.
const char* const CheckCombo[] = {"cboSendersAddressIsInvalid",
                                  "cboSendersAddressIsNotReply",
                                  "cboSendersAddressEqualsRecipient",
                                  "cboRecipientsAddressIsNotYourAddress",
                                  "cboDateIsInvalid",
                                  "cboReceivedFieldIsInvalid"};
// Runs parallel to CheckCombo: one index names the same check in both arrays and in CheckTag, so a
// change of order has to be made in both.
const char* const CheckButton[] = {"btnSendersAddressIsInvalid",
                                   "btnSendersAddressIsNotReply",
                                   "btnSendersAddressEqualsRecipient",
                                   "btnRecipientsAddressIsNotYourAddress",
                                   "btnDateIsInvalid",
                                   "btnReceivedFieldIsInvalid"};

// Bits for a record's Flags, combined with ffStandard where needed. The dialogs turn Properties
// off for the first and Delete off for the second.
constexpr uint8_t NoEdit = 2;
constexpr uint8_t NoDelete = 4;

// Fills the file with nine records before each test: three subject filters, one each for sender,
// header, message text and size, one fixed check and one friend. Tests count on these numbers, so
// a record added here changes the expected row counts and the six filters of the backup test.
class FiltersDialogTest : public FilterUiTest {
protected:
    void SetUp() override {
        FilterUiTest::SetUp();
        auto pills = MakeDefinition(ftSubject, ctContains, "pills", faSpam);
        // The hit counts 10, 9 and 123 are picked for the sort test: by value they run 9, 10, 123,
        // but as text they would run 10, 123, 9.
        userSubject_ = Store(pills, 10);
        auto standard = MakeDefinition(ftSubject, ctContains, "Viagra", faKill);
        standard.Flags = ffStandard | NoEdit;
        standard.Options = foCaseSensitive;
        standardSubject_ = Store(standard, 9);
        auto blank = MakeDefinition(ftSubject, ctIsBlank, "", faPossibleSpam);
        blank.Flags = NoDelete;
        // This record may be edited but not deleted, the opposite of the standard one above, so
        // the enable rules can be tested one bit at a time.
        blankSubject_ = Store(blank, 123);
        auto sender = MakeDefinition(ftSender, ctEquals, "sales", faKill);
        sender.ConditionType2 = ctEndsWith;
        sender.ConditionText2 = "shop.example";
        Store(sender, 1);
        auto header = MakeDefinition(ftHeader, ctContains, "bulk", faSpam);
        header.ConditionText2 = "X-Mailer";
        Store(header);
        Store(MakeDefinition(ftMessageText, ctContains, "unsubscribe", faPossibleSpam));
        auto size = MakeDefinition(ftSize, ctGreater, "", faKill);
        size.Size1From = 1000;
        Store(size);
        auto check = MakeDefinition(ftSenderNotReplyAddress, ctNone, "", faSpam);
        // The one fixed check with a record. Its Id is kept because the tests expect later action
        // changes to go to this same record.
        check_ = Store(check);
        Store(MakeDefinition(ftFriendAddress, ctEquals, "friend@a.example", faAccept));
    }
    static Rows RowsOf(TfrmFilters& form, int tab) { return ModelRows(form.ModelOfTab(tab)); }
    int32_t userSubject_ = 0, standardSubject_ = 0, blankSubject_ = 0, check_ = 0;
};

// Follows the stored records into the cells of their tabs and the lists of the fixed checks, then
// hides them by origin. The friend record is in the file too, but adds no row to the tabs read
// here.
TEST_F(FiltersDialogTest, ListsShowTheirCategoriesWithTheirCells) {
    TfrmFilters form(Owner());
    // Ten pages are the eight filter lists plus the country page and the page of other checks,
    // which have no filter list model.
    EXPECT_EQ(findWidget<QTabWidget>(&form, "pgctrFilters")->count(), 10);
    EXPECT_EQ(findWidget<QTabWidget>(&form, "pgctrFilters")->currentIndex(), TfrmFilters::tabMessageText);
    EXPECT_EQ(findWidget<QTabWidget>(&form, "pgctrFilters")->tabText(0), "Message text");
    // The second cell tells whether case counts: Y for the record with foCaseSensitive, N for the
    // one without it, and empty for the blank condition, which has no text to compare.
    EXPECT_EQ(RowsOf(form, TfrmFilters::tabSubject),
              (Rows{{"Contains 'pills'", "N", "Mark as spam, but not kill", "10"},
                    {"Contains 'Viagra'", "Y", "Kill", "9"},
                    {"Is blank", "", "Mark as possible spam, but not kill", "123"}}));
    const Rows sender = RowsOf(form, TfrmFilters::tabSender);
    ASSERT_EQ(sender.size(), 1u);
    // The case cell is third here, not second as on the subject tab, because a sender filter has
    // two conditions to show before it.
    EXPECT_EQ(sender[0][2], "N");
    EXPECT_EQ(sender[0][3], "Kill");
    // For a header filter the first cell comes from ConditionText2, the header's name, not from
    // the text that is looked for in it.
    EXPECT_EQ(RowsOf(form, TfrmFilters::tabHeader)[0][0], "X-Mailer");
    // A size condition has no case cell, which leaves three columns. Code that takes a column
    // number has to allow for the tab's kind.
    EXPECT_EQ(form.ModelOfTab(TfrmFilters::tabSize)->columnCount(), 3);
    EXPECT_EQ(form.ModelOfTab(TfrmFilters::tabPriority)->rowCount(), 0);
    // Each row carries its record's position for the find dialog.
    const QModelIndex first = form.ModelOfTab(TfrmFilters::tabSubject)->index(0, 0);
    EXPECT_EQ(first.data(TfrmFindFilter::FilterIdRole).toInt(), userSubject_);
    // The fixed check: its action and tag; the others "Ignore" with -1.
    EXPECT_EQ(SelectedCode(findWidget<QComboBox>(&form, CheckCombo[1])), faSpam);
    // The tag is the Id of the check's record, so a choice in the list knows whether to change
    // that record or add one. Here it equals the Id returned by Store.
    EXPECT_EQ(form.CheckTag(1), check_);
    EXPECT_EQ(SelectedCode(findWidget<QComboBox>(&form, CheckCombo[0])), faIgnore);
    EXPECT_EQ(form.CheckTag(0), -1);
    // No "Send error" for an invalid sender address.
    EXPECT_EQ(findWidget<QComboBox>(&form, CheckCombo[0])->count(), 5);
    EXPECT_EQ(findWidget<QComboBox>(&form, CheckCombo[1])->count(), 6);

    // Show boxes: standard filters hidden, then everything; the check stays.
    findWidget<QCheckBox>(&form, "chkShowStandardFilters")->setChecked(false);
    // Of the three subject filters only the one with ffStandard goes, which leaves two. The
    // setting is read back while the dialog is still open, so the box stores it at once and not on
    // closing.
    EXPECT_EQ(RowsOf(form, TfrmFilters::tabSubject).size(), 2u);
    EXPECT_FALSE(TSettings().GetShowSystemFilters());
    findWidget<QCheckBox>(&form, "chkShowYourFilters")->setChecked(false);
    // With both boxes off no list has a row left, whatever its kind. The fixed check has no
    // ffStandard bit either, yet it keeps its action, since the boxes filter the lists only.
    for (int tab = 0; tab < TfrmFilters::FilterTabCount; ++tab) EXPECT_EQ(form.ModelOfTab(tab)->rowCount(), 0);
    EXPECT_EQ(SelectedCode(findWidget<QComboBox>(&form, CheckCombo[1])), faSpam);
}

// Measures the Action column of each filter list with the font the view really uses, at two font
// size settings, so a fixed column width that fits just one of them fails.
TEST_F(FiltersDialogTest, TheActionColumnShowsTheLongestActionWhole) {
    const QString longest = "Mark as possible spam, but not kill";
    for (int fontSize : {0, 3}) {
        SCOPED_TRACE(fontSize);
        // Set before the dialog is built, so that the columns are laid out with this size from the
        // start.
        TSettings().SetFontSize(fontSize);
        TfrmFilters form(Owner());
        form.show();
        int lists = 0;
        for (QTreeView* view : form.findChildren<QTreeView*>()) {
            const QAbstractItemModel* model = view->model();
            for (int c = 0; c < model->columnCount(); ++c) {
                // Columns are found by their title because the Action column's number differs
                // between tabs: it is third on the subject tab and fourth on the sender tab.
                if (model->headerData(c, Qt::Horizontal).toString() != "Action") continue;
                ++lists;
                // The room the cell gives its text, less the style's margins.
                const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
                // The margin is taken off on both sides: a section of 200 with a margin of 3
                // leaves 194 for the text.
                const int room = view->header()->sectionSize(c) - 2 * margin;
                // elidedText gives the text back unchanged when it fits and a shortened one with
                // an ellipsis when it doesn't, so equality means that the whole action can be
                // read.
                EXPECT_EQ(QFontMetrics(view->font()).elidedText(longest, Qt::ElideRight, room), longest)
                    << view->objectName().toStdString();
            }
        }
        // Without this count the test would pass with nothing measured, for example after the
        // column title is changed.
        EXPECT_EQ(lists, TfrmFilters::FilterTabCount);
    }
}

// Ties the page order, list names, categories and editor classes together. The tab constants are
// used as indexes all over these tests, so a page that is moved or swapped shows up here first.
TEST_F(FiltersDialogTest, EachTabListsAndAddsItsKindThroughItsEditor) {
    TfrmFilters form(Owner());
    struct Tab {
        const char* sheet;
        const char* list;
        uint8_t category;
        const char* editor;
    };
    const Tab tabs[] = {
        {"tbshtMessageText", "lvwMessageText", ftMessageText, "filterui::TfrmAddEditSubjectMessageTextFilter"},
        {"tbshtSubject", "lvwSubject", ftSubject, "filterui::TfrmAddEditSubjectMessageTextFilter"},
        {"tbshtSender", "lvwSender", ftSender, "filterui::TfrmAddEditSenderFilter"},
        {"tbshtHeader", "lvwHeader", ftHeader, "filterui::TfrmAddEditHeaderFilter"},
        {"tbshtPriority", "lvwPriority", ftPriority, "filterui::TfrmAddEditPriorityFilter"},
        {"tbshtDate", "lvwDate", ftDate, "filterui::TfrmAddEditDateFilter"},
        {"tbshtSize", "lvwSize", ftSize, "filterui::TfrmAddEditSizeFilter"},
        {"tbshtAttachment", "lvwAttachment", ftAttachment, "filterui::TfrmAddEditAttachmentFilter"},
    };
    // The loop indexes the table by tab number, so a tab added to the dialog without a line in the
    // table has to stop the test before it reads past the end.
    ASSERT_EQ(TfrmFilters::FilterTabCount, static_cast<int>(std::size(tabs)));
    auto* pages = findWidget<QTabWidget>(&form, "pgctrFilters");
    for (int tab = 0; tab < TfrmFilters::FilterTabCount; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(pages->widget(tab)->objectName(), tabs[tab].sheet);
        EXPECT_EQ(form.ListOfTab(tab)->objectName(), tabs[tab].list);
        EXPECT_EQ(TfrmFilters::CategoryOfTab(tab), tabs[tab].category);
        pages->setCurrentIndex(tab);
        std::string opened;
        uint8_t category = ftNone;
        // The answer is set up before the trigger because the editor runs modally inside it. The
        // callback just notes the class and category and never presses OK, so no filter is added.
        AnswerNested([&](QDialog& dialog) {
            opened = dialog.metaObject()->className();
            // An editor that isn't derived from the common base leaves the category at ftNone,
            // which the comparison below then reports.
            if (auto* editor = dynamic_cast<filterui::TFilterEditorBase*>(&dialog)) category = editor->Category();
        });
        findWidget<QAction>(&form, "atnAdd")->trigger();
        EXPECT_EQ(opened, tabs[tab].editor);
        EXPECT_EQ(category, tabs[tab].category);
    }
    // The stored filters of each kind are listed on its tab only.
    EXPECT_EQ(form.ModelOfTab(TfrmFilters::tabSubject)->rowCount(), 3);
    // These are the numbers the fixture stored, so opening and leaving eight editors has added no
    // row either.
    EXPECT_EQ(form.ModelOfTab(TfrmFilters::tabSender)->rowCount(), 1);
    EXPECT_EQ(form.ModelOfTab(TfrmFilters::tabSize)->rowCount(), 1);
    EXPECT_EQ(form.ModelOfTab(TfrmFilters::tabDate)->rowCount(), 0);
}

// Compares all controls at once in a fixed order: Add, Properties, Delete, Find, the show box,
// Import and the Properties button. The lists of true and false below are read in that order.
TEST_F(FiltersDialogTest, EnableRulesFollowTabSelectionAndBits) {
    TfrmFilters form(Owner());
    auto state = [&] {
        return std::vector<bool>{findWidget<QAction>(&form, "atnAdd")->isEnabled(),
                                 findWidget<QAction>(&form, "atnProperties")->isEnabled(),
                                 findWidget<QAction>(&form, "atnDelete")->isEnabled(),
                                 findWidget<QAction>(&form, "atnFind")->isEnabled(),
                                 findWidget<QCheckBox>(&form, "chkShowYourFilters")->isEnabled(),
                                 findWidget<QAction>(&form, "atnImport")->isEnabled(),
                                 findWidget<QPushButton>(&form, "btnProperties")->isEnabled()};
    };
    findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabSubject);
    QTreeView* list = form.ListOfTab(TfrmFilters::tabSubject);
    TFilterListModel* model = form.ModelOfTab(TfrmFilters::tabSubject);
    struct TCase {
        int32_t id;
        std::vector<bool> enabled;
    } cases[] = {
        {userSubject_, {true, true, true, true, true, true, true}},
        {standardSubject_, {true, false, true, true, true, true, false}},
        {blankSubject_, {true, true, false, true, true, true, true}},
    };
    for (const auto& c : cases) {
        // The row is looked up by Id because the list is sorted, so a record's place in the file
        // says nothing about its row.
        list->setCurrentIndex(model->index(model->RowOfId(c.id), 0));
        EXPECT_EQ(state(), c.enabled) << c.id;
    }
    list->clearSelection();
    // With no row selected only Properties and Delete go off. Find stays on, since it depends on
    // the number of rows and the list still has three.
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, true, true, true, false}));
    findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabSize);  // one row, no Find
    // Properties and Delete are on although the test selects nothing here, so showing the tab has
    // made its one row current.
    EXPECT_EQ(state(), (std::vector<bool>{true, true, true, false, true, true, true}));
    findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabPriority);  // empty
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, false, true, true, false}));
    for (int tab : {TfrmFilters::tabCountry, TfrmFilters::tabOther}) {
        findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(tab);
        // The country page and the page of other checks have no filter to add or find, so Import
        // alone stays on.
        EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, false, true, false}));
    }
    // Enter on a row whose record may not be edited opens nothing.
    findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabSubject);
    list->setCurrentIndex(model->index(model->RowOfId(standardSubject_), 0));
    emit list->activated(list->currentIndex());
    // Activation reaches the list without passing through the disabled Properties action, so the
    // bit has to be checked on this path as well.
    EXPECT_EQ(form.FiltersChanged(), false);
}

// Clicking the column already sorted by turns its direction; clicking another one brings back the
// direction that column had last. Both the column and its direction are stored per list and used
// by the next dialog.
TEST_F(FiltersDialogTest, ColumnClicksSortAndAreStored) {
    {
        TfrmFilters form(Owner());
        TFilterListModel* model = form.ModelOfTab(TfrmFilters::tabSubject);
        auto column = [&](int c) {
            std::vector<QString> cells;
            for (int r = 0; r < model->rowCount(); ++r) cells.push_back(model->Cell(r, c));
            return cells;
        };
        EXPECT_EQ(column(0), (std::vector<QString>{"Contains 'pills'", "Contains 'Viagra'", "Is blank"}));
        form.ListColumnClick(TfrmFilters::tabSubject, 3);  // Hits by value: 9 before 10
        EXPECT_EQ(column(3), (std::vector<QString>{"9", "10", "123"}));
        // The second click on the same column turns 9, 10, 123 into 123, 10, 9.
        form.ListColumnClick(TfrmFilters::tabSubject, 3);
        EXPECT_EQ(column(3), (std::vector<QString>{"123", "10", "9"}));
        TSettings settings;
        EXPECT_EQ(settings.GetFilterViewColToSort("Subject"), 3);
        // After two clicks on column 3 the stored direction is 1, which stands for descending. It
        // is kept by list name and column, so the other columns have their own.
        EXPECT_EQ(settings.GetFilterViewColSortDirection("Subject", 3), 1);
        form.ListColumnClick(TfrmFilters::tabSubject, 0);
        // Two clicks are needed for descending: the first comes back from Hits to column 0 with
        // its ascending order, the second turns it.
        form.ListColumnClick(TfrmFilters::tabSubject, 0);
        EXPECT_EQ(column(0), (std::vector<QString>{"Is blank", "Contains 'Viagra'", "Contains 'pills'"}));
        form.ListColumnClick(TfrmFilters::tabSubject, 3);  // keeps the direction it had
        EXPECT_EQ(column(3), (std::vector<QString>{"123", "10", "9"}));
    }
    TfrmFilters again(Owner());
    // The new dialog shows 123 on top without a click, so it took both the column and the
    // descending order from the settings.
    EXPECT_EQ(again.ModelOfTab(TfrmFilters::tabSubject)->Cell(0, 3), "123");
}

// Takes the fixed checks through their cases: the same action again, a first record, a change in
// place and Ignore. Choices are written at once, while records with Ignore stay in the file until
// the dialog is destroyed.
TEST_F(FiltersDialogTest, FixedChecksWriteTheirRecords) {
    {
        TfrmFilters form(Owner());
        // Same action: nothing written.
        const std::string before = FileBytes();
        // The whole file is compared byte by byte, so even a rewrite of equal content in another
        // place would be noticed. The dialog must also not count this as a change, or closing it
        // would sort for nothing.
        Choose(findWidget<QComboBox>(&form, CheckCombo[1]), faSpam);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_FALSE(form.FiltersChanged());
        // A new record for a check without one, with the complaint recipients.
        Choose(findWidget<QComboBox>(&form, CheckCombo[3]), faKillAfterComplaining);
        // The tag was -1 before. Zero is allowed because only negative values mean that there is
        // no record.
        ASSERT_GE(form.CheckTag(3), 0);
        TFilterRecord added = ReadAt(form.CheckTag(3));
        EXPECT_EQ(added.Definition.FilterType, ftRecipientNotYours);
        EXPECT_EQ(added.Definition.ActionExtInfo, 12);
        EXPECT_TRUE(findWidget<QPushButton>(&form, CheckButton[3])->isEnabled());
        Choose(findWidget<QComboBox>(&form, CheckCombo[1]), faKillAfterErrorMessage);
        // The action is changed in the existing record, so the tag stays the same. Adding a second
        // record for the check would leave two with different actions.
        EXPECT_EQ(form.CheckTag(1), check_);
        EXPECT_EQ(ReadAt(check_).Definition.ActionExtInfo, 2);
        EXPECT_EQ(findWidget<QPushButton>(&form, CheckButton[1])->text(), "Send error to");
        Choose(findWidget<QComboBox>(&form, CheckCombo[1]), faIgnore);
        // Ignore is stored as an action and the record stays readable under its Id for now.
        // Removing it here would be too early, as the tag still refers to it.
        EXPECT_EQ(ReadAt(check_).Definition.FilterActionType, faIgnore);
        EXPECT_FALSE(findWidget<QPushButton>(&form, CheckButton[1])->isEnabled());
        // The list already shows Ignore, yet a record is made, because this check had none.
        // Compare the first step, where the same action in an existing record writes nothing.
        Choose(findWidget<QComboBox>(&form, CheckCombo[4]), faIgnore);  // a new record with action 6
        EXPECT_GE(form.CheckTag(4), 0);
        EXPECT_TRUE(form.FiltersChanged());
    }
    // The sort at destruction dropped both "Ignore" records.
    TfrmFilters again(Owner());
    // The first dialog had to be destroyed at the end of its block for this: its sort rewrites the
    // file, and only then do the new dialog's tags show which checks still have records.
    EXPECT_EQ(again.CheckTag(1), -1);
    EXPECT_EQ(again.CheckTag(4), -1);
    EXPECT_EQ(SelectedCode(findWidget<QComboBox>(&again, CheckCombo[1])), faIgnore);
    // The sort drops records by their action, not by their kind: this check was added in the same
    // dialog and is still there.
    EXPECT_EQ(SelectedCode(findWidget<QComboBox>(&again, CheckCombo[3])), faKillAfterComplaining);
    EXPECT_TRUE(platform::FileExists(TFiltersFile::GetUserFileName()));
}

// The sort when the dialog closes tells a file that is busy elsewhere apart
// from one that cannot be written.
TEST_F(FiltersDialogTest, TheClosingSortTellsBusyApartFromAFailedWrite) {
    const std::string busy = "The file " + TFiltersFile::GetFileName() +
                             " is in use by another part of the program (a check, or filters being applied). "
                             "Please try again when it is done.";
    const std::string unwritten = "Unable to write to " + TFiltersFile::GetFileName();
    // Reads type and text in file order. Ids are left out since they are positions and would
    // change with any sort.
    const auto order = [](TFiltersFile& file) {
        std::vector<std::pair<uint8_t, std::string>> records;
        TFilterRecord record;
        for (file.First(); !file.Eof(); file.Next()) {
            file.Read(record);
            records.emplace_back(record.Definition.FilterType, record.Definition.ConditionText1);
        }
        file.EndScan();
        return records;
    };
    enum { Busy, Full, Free };
    for (const int state : {Busy, Full, Free}) {
        SCOPED_TRACE(state);
        // Opens the file just for the read and lets go of it on return. An object kept here would
        // hold the file while the form closes and make each state look busy.
        const auto before = [&] {
            TFiltersFile file;
            return order(file);
        };
        auto form = std::make_unique<TfrmFilters>(Owner());
        // A new record the sort drops (its action is Ignore).
        Choose(findWidget<QComboBox>(form.get(), CheckCombo[3 + state]), faIgnore);
        ASSERT_TRUE(form->FiltersChanged());
        const auto unsorted = before();
        // Drops what was recorded earlier, so the boxes counted below come from the closing alone.
        hooks().Reset();
        if (state == Busy) {
            // The object must live until the form is gone, so it shares a block with the reset.
            TFiltersFile elsewhere;  // as a running check holds it
            form.reset();
        } else if (state == Full) {
            // The limit holds just while the form closes. The records need more room than this, so
            // the write of the sorted file fails as on a full disk.
            testsupport::FileSizeLimit limit(16);
            form.reset();
        } else {
            form.reset();
        }
        const auto after = before();
        if (state == Free) {
            EXPECT_TRUE(hooks().boxes.empty());
            // At the least the Ignore record chosen in this pass is gone, so the two lists can't
            // be equal after a sort that worked.
            EXPECT_NE(after, unsorted) << "the sort has something to change";
            continue;
        }
        // (A copy that failed leaves the file to the next first opener's repair.)
        if (state == Busy) {
            EXPECT_EQ(after, unsorted);
        }
        // Exactly one box: a failed sort is told once, and closing still completes, as the form
        // has been destroyed by now.
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].text, state == Full ? unwritten : busy);
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Error);
    }
}

TEST_F(FiltersDialogTest, AddEditDeleteAndTheSortAfterwards) {
    {
        TfrmFilters form(Owner());
        findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabSubject);
        TFilterListModel* model = form.ModelOfTab(TfrmFilters::tabSubject);
        QTreeView* list = form.ListOfTab(TfrmFilters::tabSubject);
        // Add through the editor.
        runModal(form, [&](QDialog&) {
            AnswerNested([&](QDialog& dialog) {
                auto* editor = qobject_cast<TfrmAddEditSubjectMessageTextFilter*>(&dialog);
                ASSERT_NE(editor, nullptr);
                Choose(*editor, "cboConditionType", ctContains);
                editor->findChild<QPlainTextEdit*>("mmCondition")->setPlainText("casino");
                editor->findChild<QPushButton*>("btnOK")->click();
            });
            findWidget<QAction>(&form, "atnAdd")->trigger();
            form.reject();
        });
        ASSERT_EQ(model->rowCount(), 4);
        // The new row is expected to be the current one. Its place is found through the Id in the
        // role data, as sorting may put it anywhere: 'casino' comes before 'pills'.
        const int added = model->RowOfId(list->currentIndex().data(TfrmFindFilter::FilterIdRole).toInt());
        EXPECT_EQ(model->Cell(added, 0), "Contains 'casino'");
        EXPECT_TRUE(form.FiltersChanged());
        // Delete: No keeps it; Yes removes the row and selects the one now
        // at its index (the last row, whose record may not be deleted).
        list->setCurrentIndex(model->index(2, 0));
        hooks().setNextAnswer(platform::TBoxAnswer::No);
        findWidget<QAction>(&form, "atnDelete")->trigger();
        EXPECT_EQ(model->rowCount(), 4);
        hooks().setNextAnswer(platform::TBoxAnswer::Yes);
        findWidget<QAction>(&form, "atnDelete")->trigger();
        EXPECT_EQ(model->rowCount(), 3);
        // With Viagra gone the blank filter moves up from row 3 to row 2. Its record has the
        // NoDelete bit, so the action has to be updated for the new row and not keep the state of
        // the old one.
        EXPECT_EQ(list->currentIndex().row(), 2);
        EXPECT_FALSE(findWidget<QAction>(&form, "atnDelete")->isEnabled());
        EXPECT_EQ(hooks().BoxTexts().back(), "Deleted filter can't be recovered. Are you sure?");
    }
    // Evaluation order: kills first, then spam, then possible spam.
    std::vector<uint8_t> actions;
    {
        TFiltersFile file;
        TFilterRecord record;
        for (file.First(); !file.Eof(); file.Next()) {
            file.Read(record);
            if (record.Definition.FilterType < 9) actions.push_back(record.Definition.FilterActionType);
        }
    }
    EXPECT_TRUE(std::is_sorted(actions.begin(), actions.end(), [](uint8_t a, uint8_t b) {
        // Other actions share rank 2. File orders such as 0, 0, 1, 1, 2, 2 pass and 0, 1, 0 fails;
        // the order within one rank is left open.
        auto rank = [](uint8_t x) { return x == faKill ? 0 : x == faSpam ? 1 : 2; };
        return rank(a) < rank(b);
    }));
    EXPECT_TRUE(platform::FileExists(TFiltersFile::GetUserFileName()));
}

TEST_F(FiltersDialogTest, CountryMarksAndActionAreWrittenAtOnce) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the dialog is built. Each country line ends in 1 if it is marked and 0 if not.
    std::ofstream(TCountriesFile::GetCountriesFileName(), std::ios::binary)
        << "Version=1.0\r\nActionType=1\r\n\r\nde,Germany=0\r\nfr,France=1\r\n";
    TfrmFilters form(Owner());
    EXPECT_EQ(findWidget<QStandardItemModel>(&form, "countryModel")->rowCount(), 0);  // filled on first show of its tab
    findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabCountry);
    ASSERT_EQ(ModelRows(findWidget<QStandardItemModel>(&form, "countryModel")),
              (Rows{{"de", "Germany"}, {"fr", "France"}}));
    // The mark comes from the 1 after France; Germany has 0 and is the one changed below.
    EXPECT_EQ(findWidget<QStandardItemModel>(&form, "countryModel")->item(1, 0)->checkState(), Qt::Checked);
    QStandardItem* item = findWidget<QStandardItemModel>(&form, "countryModel")->item(0, 0);
    const std::string code = item->text().toStdString();
    // The mark is set on the model's item, not by a click in the view, so the dialog has to listen
    // to the model to catch it.
    item->setCheckState(Qt::Checked);  // a change from the keyboard as well as the mouse
    // A new file object reads the codes back while the dialog is still open. Each code is followed
    // by a comma, the last one too, which gives de,fr, here.
    EXPECT_EQ(TCountriesFile().GetSelectedCountryCodes(), code + ",fr,");
    Choose(findWidget<QComboBox>(&form, "cboCountryFilterActionType"), faKill);
    EXPECT_EQ(TCountriesFile().GetActionType(), faKill);
    // Countries are kept in a file of their own, so changing them gives no reason to sort the
    // filters when the dialog closes.
    EXPECT_FALSE(form.FiltersChanged());
}

// A country mark or action that cannot be written (a full disk) is told with
// the file's name, and the user's choice stays on screen.
TEST_F(FiltersDialogTest, ACountryChangeThatCannotBeWrittenIsTold) {
    const std::string name = TCountriesFile::GetCountriesFileName();
    std::ofstream(name, std::ios::binary) << "Version=1.0\r\nActionType=1\r\n\r\nde,Germany=0\r\nfr,France=1\r\n";
    const std::string before = testsupport::ReadWholeFile(name);
    TfrmFilters form(Owner());
    findWidget<QTabWidget>(&form, "pgctrFilters")->setCurrentIndex(TfrmFilters::tabCountry);
    QStandardItem* item = findWidget<QStandardItemModel>(&form, "countryModel")->item(0, 0);
    auto* action = findWidget<QComboBox>(&form, "cboCountryFilterActionType");
    hooks().Reset();
    {
        // The fixture text has 56 bytes, far more than 16, so both changes fail. The limit ends
        // with the block, before the file is read again.
        testsupport::FileSizeLimit full(16);
        item->setCheckState(Qt::Checked);
        Choose(action, faKill);
    }
    const std::string told = "Unable to write to " + name;
    // Two equal texts, one for the mark and one for the action: each change tries its own write
    // and tells its own failure.
    EXPECT_EQ(hooks().BoxTexts(), (std::vector<std::string>{told, told}));
    ASSERT_EQ(hooks().boxes.size(), 2u);
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Error);
    EXPECT_EQ(item->checkState(), Qt::Checked);
    EXPECT_EQ(SelectedCode(action), faKill);
    // The file keeps its old content to the last byte, so a failed write must not cut it short and
    // lose the other countries' marks.
    EXPECT_EQ(testsupport::ReadWholeFile(name), before);
}

// The backup step both list dialogs share: a backup file that cannot be
// written is said so with its path, never reported as written.
TEST_F(FiltersDialogTest, BackupThatCannotBeWrittenIsNotReportedAsDone) {
    Store(MakeDefinition(ftSubject, ctContains, "cheap"));
    Store(MakeDefinition(ftFriendAddress, ctEquals, "ann@a.example", faAccept));
    // A folder with the file's name can't be opened for writing, whatever rights the test runs
    // with.
    ASSERT_TRUE(platform::CreateDir(FiltersBackupPath()));  // a folder where the file goes
    ASSERT_TRUE(platform::CreateDir(FriendsBackupPath()));
    // Takes the common base class, so the same steps check both dialogs.
    const auto backUp = [&](filterui::TListDialog& form, const std::string& path) {
        hooks().Reset();
        findWidget<QAction>(&form, "atnBackup")->trigger();
        // One box in all: a success box shown after the warning would make it two.
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
        EXPECT_NE(hooks().boxes[0].text.find(path), std::string::npos);
        // The folder is still there, so the backup didn't clear whatever was in its way to make
        // room for the file.
        EXPECT_TRUE(platform::DirectoryExists(path));
    };
    {
        TfrmFilters form(Owner());
        backUp(form, FiltersBackupPath());
    }
    {
        TfrmFriends form(Owner());
        backUp(form, FriendsBackupPath());
    }
}

// Goes from a missing backup through a good one to one that can't be written, and looks into the
// good one by importing it into an empty filters file.
TEST_F(FiltersDialogTest, ImportAndBackupReportFailures) {
    {
        TfrmFilters form(Owner());
        // Import of a missing backup: a warning, not the success box.
        hooks().setNextAnswer(platform::TBoxAnswer::Yes);
        findWidget<QAction>(&form, "atnImport")->trigger();
        // The first box is the question answered with Yes, the second the result.
        ASSERT_EQ(hooks().boxes.size(), 2u);
        EXPECT_EQ(hooks().boxes[1].kind, platform::TMessageKind::Warning);
        hooks().Reset();
        findWidget<QAction>(&form, "atnBackup")->trigger();
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Information);
        // Neither the failed import nor the backup touched the filters, so closing has nothing to
        // sort.
        EXPECT_FALSE(form.FiltersChanged());
    }
    // The backup holds the user's own filters only: no standard filter,
    // fixed check or friend.
    platform::DeleteFile(TFiltersFile::GetFileName());
    {
        TFiltersFile fresh;
        // Of the fixture's nine records the standard filter, the fixed check and the friend are
        // left out, which gives six. The filters file was deleted first, so all six are new to it.
        EXPECT_EQ(fresh.ImportFile(FiltersBackupPath(), AllFilterTypes, true, false), 6);
    }
    {
        TFiltersFile file;
        TFilterRecord record;
        for (file.First(); !file.Eof(); file.Next()) {
            file.Read(record);
            EXPECT_EQ(record.Definition.Flags & ffStandard, 0);
            EXPECT_LT(record.Definition.FilterType, ftFriendAddress);
        }
    }
    platform::DeleteFile(TFiltersFile::GetFileName());
    Store(MakeDefinition(ftSubject, ctContains, "pills", faSpam));
    {
        TfrmFilters form(Owner());
        hooks().Reset();
        hooks().setNextAnswer(platform::TBoxAnswer::Yes);
        findWidget<QAction>(&form, "atnImport")->trigger();
        EXPECT_EQ(hooks().boxes.back().kind, platform::TMessageKind::Information);
        EXPECT_TRUE(form.FiltersChanged());
        // The backup has two subject filters, 'pills' and the blank one, and 'pills' is in the
        // file already. A second copy of it would make three rows.
        EXPECT_EQ(RowsOf(form, TfrmFilters::tabSubject).size(), 2u);

        // A backup that cannot be written: a warning, and no success box.
        platform::DeleteFile(FiltersBackupPath());
        platform::ForceDirectories(FiltersBackupPath());  // a folder in its place
        hooks().Reset();
        findWidget<QAction>(&form, "atnBackup")->trigger();
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
    }
}

TEST(FilterListModel, SortKeysAndPersistentSelection) {
    TFilterListModel model(filterui::TFilterListKind::Simple);
    // The Ids differ from the row numbers on purpose, and the last column has one cell that isn't
    // a number, which must not upset the order of the others.
    model.SetRows({{1, {"b", "Kill", "10"}}, {2, {"A", "Kill", "9"}}, {3, {"c", "Kill", "x"}}});
    QPersistentModelIndex kept = model.index(0, 0);
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.IdAt(0), 2);  // ignoring case
    // Row 0 had Id 1 with the text b. After the sort A is first and b second, so the persistent
    // index has to follow to row 1; a view relies on this to keep its selection.
    EXPECT_EQ(kept.row(), 1);
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(model.Cell(0, 2), "9");
    // As text 10 would come before 9, so this order shows that the column is compared by value.
    EXPECT_EQ(model.Cell(1, 2), "10");
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    model.RemoveRow(0);
    // The sort left the row with 9 on top, which is Id 2. Once removed it is no longer found, and
    // -1 says so.
    EXPECT_EQ(model.RowOfId(2), -1);
}

// Starts with an empty filters file instead of the nine records, as the friends tests count every
// entry in it.
class FriendsDialogTest : public FilterUiTest {};

TEST_F(FriendsDialogTest, FriendsListImportAndBackup) {
    Store(MakeDefinition(ftFriendAddress, ctEquals, "zed@a.example", faAccept));
    auto listEntry = MakeDefinition(ftMailingList, ctEquals, "list@b.example", faAccept);
    // This entry has both bits, so it is listed but can be neither edited nor deleted.
    listEntry.Flags = NoEdit | NoDelete;
    Store(listEntry);
    Store(MakeDefinition(ftFriendDomain, ctEquals, "c.example", faAccept));
    // Not listed in the friends dialog, but in the same file, so the import and the sort have to
    // keep it.
    Store(MakeDefinition(ftSubject, ctContains, "not a friend"));
    {
        // Two ways of writing an address, one with a name and angle brackets and one bare. The
        // block closes the stream, so the wizard finds the whole text.
        std::ofstream(ProgramFolder() + "friends.txt") << "Ann <ann@d.example>, bob@e.example\n";
    }
    {
        TfrmFriends form(Owner());
        // Sorted by the whole caption: domains, lists, then addresses.
        EXPECT_EQ(ModelRows(form.Model()),
                  (Rows{{"Domain is 'c.example'"}, {"Mailing list 'list@b.example'"}, {"User is 'zed@a.example'"}}));
        findWidget<QTreeView>(&form, "lvwFriend")->setCurrentIndex(form.Model()->index(1, 0));
        EXPECT_FALSE(findWidget<QAction>(&form, "atnProperties")->isEnabled());
        EXPECT_FALSE(findWidget<QAction>(&form, "atnDelete")->isEnabled());
        // Moving from the protected row to an ordinary one has to turn Delete on again.
        findWidget<QTreeView>(&form, "lvwFriend")->setCurrentIndex(form.Model()->index(2, 0));
        EXPECT_TRUE(findWidget<QAction>(&form, "atnDelete")->isEnabled());
        EXPECT_TRUE(findWidget<QAction>(&form, "atnFind")->isEnabled());

        // Import through the wizard: a text file, then the dialog refills.
        hooks().setNextFileName(ProgramFolder() + "friends.txt");
        runModal(form, [&](QDialog&) {
            AnswerNested([&](QDialog& dialog) {
                auto* wizard = qobject_cast<TfrmImportFriendsWizard*>(&dialog);
                ASSERT_NE(wizard, nullptr);
                findWidget<QRadioButton>(wizard, "optTxt")->setChecked(true);
                // One button has two roles: this click imports and turns to the last page, the
                // next one closes the wizard.
                findWidget<QPushButton>(wizard, "btnNextOrFinish")->click();
                EXPECT_EQ(findWidget<QLabel>(wizard, "lblFinishPrompt")->text(),
                          "Imported 2 email addresses of friends!");
                findWidget<QPushButton>(wizard, "btnNextOrFinish")->click();
            });
            findWidget<QAction>(&form, "atnImport")->trigger();
            form.reject();
        });
        // Three friends from the start and two imported. The subject filter isn't counted.
        EXPECT_EQ(form.Model()->rowCount(), 5);
        EXPECT_TRUE(form.FriendsChanged());
        hooks().Reset();
        findWidget<QAction>(&form, "atnBackup")->trigger();
        EXPECT_EQ(hooks().boxes.back().kind, platform::TMessageKind::Information);
    }
    // Closed after an import: the file is sorted, friends first in it.
    std::vector<uint8_t> types;
    {
        TFiltersFile file;
        TFilterRecord record;
        for (file.First(); !file.Eof(); file.Next()) {
            file.Read(record);
            types.push_back(record.Definition.FilterType);
        }
    }
    // Four stored records and two imported ones: the sort moved records around but lost none.
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(types.back(), ftSubject);
    TImportAddressesFromBackupFile backup;
    EXPECT_EQ(backup.Import("", false), 0);  // every backed-up friend is there
}

// Walks one wizard through three tries: a cancelled file choice, a file that isn't there and the
// backup source. Each must leave it fit for the next, so the checks depend on the steps before
// them.
TEST_F(FriendsDialogTest, WizardPagesAndCancelledFileChoice) {
    TfrmImportFriendsWizard wizard(Owner());
    EXPECT_FALSE(findWidget<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    EXPECT_EQ(findWidget<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Next >");
    findWidget<QRadioButton>(&wizard, "optCsv")->setChecked(true);
    hooks().setNextFileName("");  // cancelled
    findWidget<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // Cancelling keeps the first page, so the user can choose again. The choice is still recorded,
    // which lets the filter for the selected source be checked.
    EXPECT_EQ(findWidget<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 0);
    ASSERT_EQ(hooks().fileChoices.size(), 1u);
    EXPECT_EQ(hooks().fileChoices[0].filter, "CSV files (*.csv)");
    // An unreadable source is said so.
    hooks().setNextFileName(ProgramFolder() + "missing.csv");
    findWidget<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(findWidget<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 1);
    // -1 is a source that couldn't be read. It is kept apart from a source read with nothing to
    // add, which has its own text further down.
    EXPECT_EQ(wizard.ImportedCount(), -1);
    EXPECT_EQ(findWidget<QLabel>(&wizard, "lblFinishPrompt")->text(), "The address source couldn't be read!");
    EXPECT_EQ(findWidget<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Close");
    // The import is over on this page, so only closing or going back is left.
    EXPECT_FALSE(findWidget<QPushButton>(&wizard, "btnCancel")->isEnabled());
    findWidget<QPushButton>(&wizard, "btnPrevious")->click();
    EXPECT_EQ(findWidget<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 0);
    // The backup source asks for no file and finds nothing new.
    findWidget<QRadioButton>(&wizard, "optBackupFile")->setChecked(true);
    findWidget<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // Still the two choices from before, the cancelled one and the missing file, so this source
    // didn't open the file dialog.
    EXPECT_EQ(hooks().fileChoices.size(), 2u);
    EXPECT_EQ(findWidget<QLabel>(&wizard, "lblFinishPrompt")->text(), "No email address was found to import.");
    // None of the three tries added an address, so the caller has no reason to fill its list
    // again.
    EXPECT_FALSE(wizard.AddressesImported());
}

}  // namespace
