// The filter and friend editors on real widgets: what the controls store in
// "Filters.dat", what Properties shows of it again, the enable rules, the
// similarity and kill-by-force questions, the checks and the byte limit.
#include <functional>
#include <tuple>

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "FilterUiTestSupport.h"
#include "filterui/AttachmentFilterForm.h"
#include "filterui/DateFilterForm.h"
#include "filterui/EditorCommon.h"
#include "filterui/FriendForm.h"
#include "filterui/HeaderFilterForm.h"
#include "filterui/PriorityFilterForm.h"
#include "filterui/SenderFilterForm.h"
#include "filterui/SizeFilterForm.h"
#include "filterui/SubjectMessageTextFilterForm.h"
#include "platform/DateTime.h"
#include "platform/StringTable.h"
#include "platform/TestSeam.h"
#include "records/Settings.h"

using filtering::DefaultLookInMask;
using filtering::TFilterRecord;
using filtering::TGeneralFilterRecord;
using filtering::cmpAbuse;
using filtering::cmpPostmaster;
using filtering::cmpReplyAddress;
using filtering::cmpWebmaster;
using filtering::ctBetween;
using filtering::ctContains;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctIsBlank;
using filtering::ctIsMissing;
using filtering::ctIsPresent;
using filtering::ctLess;
using filtering::ctMostlyNumbers;
using filtering::ctNoCondition;
using filtering::ctNotEndsWith;
using filtering::ctNotStartsWith;
using filtering::ctStartsWith;
using filtering::ctStartsWithNumber;
using filtering::ctUppercase;
using filtering::faAccept;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::ffKillByForce;
using filtering::foCaseSensitive;
using filtering::foWildcard;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftMessageText;
using filtering::ftSender;
using filtering::ftSubject;
using filtering::liFrom;
using filtering::liReplyTo;
using filtering::liSender;
using filtering::liTo;
using filtering::prHigh;
using filtering::prLow;

using records::AppInfo;
using records::TSettings;


using filterui::TFilterEditorBase;
using filterui::TfrmAddEditAttachmentFilter;
using filterui::TfrmAddEditDateFilter;
using filterui::TfrmAddEditFriend;
using filterui::TfrmAddEditHeaderFilter;
using filterui::TfrmAddEditPriorityFilter;
using filterui::TfrmAddEditSenderFilter;
using filterui::TfrmAddEditSizeFilter;
using filterui::TfrmAddEditSubjectMessageTextFilter;

using namespace filteruitest;
using platform::TBoxAnswer;

namespace {

using TMake = std::function<TFilterEditorBase*(QWidget* owner, int32_t id, bool edit)>;
using TStep = std::function<void(TFilterEditorBase&)>;

// One row of the round trip run by EditorTableTest: make builds the editor for Add, fill sets its
// controls, stored checks the record after OK, then make builds it again for Properties and shown
// checks what was loaded. A null function in a row would throw when called, so a new row needs all
// four.
struct TEditorCase {
    const char* name;
    // Called with id -1 and edit false for Add, and with the stored entry's id and edit true for
    // Properties. The caller takes ownership of the returned editor.
    TMake make;
    TStep fill;                                                  // the user's choices on Add
    std::function<void(const TGeneralFilterRecord&)> stored;     // what Filters.dat holds
    TStep shown;                                                 // what Properties shows
};

// Reads the code kept as the item's data, not its index or caption, so the tests don't depend on
// the order or wording of the list. Without a current item the result is 0.
int Code(QComboBox* combo) { return combo->currentData().toInt(); }

// Types the text key by key (QTest's key clicks take ASCII only).
void Type(QWidget* widget, const QString& text) {
    // The events go straight to the widget, so it needs no keyboard focus. They pass through its
    // key handling as user input does, which setText would bypass.
    for (QChar ch : text) {
        // Qt's key codes for letters are those of the ASCII capitals, so 'b' is sent as 66,
        // Qt::Key_B. A character beyond ASCII gets key 0 and is carried by the event's text alone.
        const int key = ch == '\n' ? Qt::Key_Return : ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0;
        // The Return key delivers a carriage return as its text, so the \n of the test string is
        // translated.
        const QString typed = ch == '\n' ? QStringLiteral("\r") : QString(ch);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &release);
    }
}

platform::TDateTime Day(int y, int m, int d) { return platform::EncodeDateTime(y, m, d); }

// The table is built during static initialization, before any test runs. Rows therefore hold
// functions that create widgets later, because a QWidget can't be made before the QApplication
// exists.
const TEditorCase kEditorCases[] = {
    {"sender",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditSenderFilter(o, id, edit); },
     [](TFilterEditorBase& f) {
         Choose(f, "cboUserNameConditionType", ctEquals);
         Child<QLineEdit>(f, "edtUserNameCondition")->setText("Joe");
         Choose(f, "cboDomainConditionType", ctEndsWith);
         Child<QLineEdit>(f, "edtDomainCondition")->setText("Example.COM");
         // Rows of the list are addressed by position. With From unticked, the record is expected
         // to keep Reply-To and Sender.
         Child<QListWidget>(f, "lstLookIn")->item(2)->setCheckState(Qt::Unchecked);  // From
         Choose(f, "cboActionType", faKillAfterComplaining);
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.ConditionType1, ctEquals);
         // The case box was left unchecked, so "Joe" and "Example.COM" are stored in lower case.
         // Properties then shows the lower-case texts, not what was typed.
         EXPECT_EQ(d.ConditionText1, "joe");
         EXPECT_EQ(d.ConditionType2, ctEndsWith);
         EXPECT_EQ(d.ConditionText2, "example.com");
         EXPECT_EQ(d.Options, 0);
         EXPECT_EQ(d.ConditionExtInfo, liReplyTo | liSender);
         EXPECT_EQ(d.FilterActionType, faKillAfterComplaining);
         // The recipient mask for this action. The fill step never opens the recipients menu, so
         // this is the editor's starting choice.
         EXPECT_EQ(d.ActionExtInfo, 12);
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Code(Child<QComboBox>(f, "cboUserNameConditionType")), ctEquals);
         EXPECT_EQ(Child<QLineEdit>(f, "edtUserNameCondition")->text(), "joe");
         EXPECT_EQ(Code(Child<QComboBox>(f, "cboDomainConditionType")), ctEndsWith);
         EXPECT_EQ(Child<QLineEdit>(f, "edtDomainCondition")->text(), "example.com");
         EXPECT_EQ(static_cast<TfrmAddEditSenderFilter&>(f).GetLookInMask(), liReplyTo | liSender);
     }},
    {"subject with wildcards",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditSubjectMessageTextFilter(o, id, edit, ftSubject); },
     [](TFilterEditorBase& f) {
         // Wildcards and case sensitivity are switched on together here, so the capitals must
         // survive, unlike in the rows that leave the case box alone.
         Child<QPlainTextEdit>(f, "mmCondition")->setPlainText("Free*Mon{2-3}y");
         Child<QCheckBox>(f, "chkCaseSensitive")->setChecked(true);
         Child<QCheckBox>(f, "chkContainsWildcard")->setChecked(true);
         Choose(f, "cboActionType", faSpam);
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.FilterType, ftSubject);
         // The fill step chooses no condition type, so this is also the one a new subject filter
         // starts with.
         EXPECT_EQ(d.ConditionType1, ctContains);
         EXPECT_EQ(d.Options, foCaseSensitive | foWildcard);
         // With the wildcard option on, the condition is kept as a compiled pattern. Turning it
         // back into text must give what was typed, including the {2-3} range.
         EXPECT_EQ(TGeneralFilterRecord::PatternToText(d), "Free*Mon{2-3}y");
         EXPECT_EQ(d.FilterActionType, faSpam);
         // Marking as spam sends no mail, so no recipients are stored.
         EXPECT_EQ(d.ActionExtInfo, 0);
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Child<QPlainTextEdit>(f, "mmCondition")->toPlainText(), "Free*Mon{2-3}y");
         EXPECT_TRUE(Child<QCheckBox>(f, "chkCaseSensitive")->isChecked());
         EXPECT_TRUE(Child<QCheckBox>(f, "chkContainsWildcard")->isChecked());
     }},
    {"message text over two lines",
     [](QWidget* o, int32_t id, bool edit) {
         return new TfrmAddEditSubjectMessageTextFilter(o, id, edit, ftMessageText);
     },
     [](TFilterEditorBase& f) {
         Choose(f, "cboConditionType", ctStartsWith);
         // The control separates lines with a bare \n, while the record is expected to hold CR LF.
         // The shown step checks that the line break comes back as \n.
         Child<QPlainTextEdit>(f, "mmCondition")->setPlainText("Cheap\nPills");
         Choose(f, "cboActionType", faPossibleSpam);
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.FilterType, ftMessageText);
         EXPECT_EQ(d.ConditionType1, ctStartsWith);
         EXPECT_EQ(d.ConditionText1, "cheap\r\npills");
         EXPECT_EQ(d.Options, 0);
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(f.windowTitle(), "Message Text Filter Properties");
         EXPECT_EQ(Child<QPlainTextEdit>(f, "mmCondition")->toPlainText(), "cheap\npills");
     }},
    {"header with a typed name",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditHeaderFilter(o, id, edit); },
     [](TFilterEditorBase& f) {
         // The name is typed into the editable combo box instead of being picked from its list, so
         // the editor has to use the text and not an item's data.
         Child<QComboBox>(f, "cboHeaderName")->setEditText("X-Spam-Flag");
         Choose(f, "cboConditionType", ctEquals);
         Child<QLineEdit>(f, "edtCondition")->setText("YES");
         Choose(f, "cboActionType", faKill);
     },
     [](const TGeneralFilterRecord& d) {
         // The header name goes into the second condition text and keeps its capitals, while the
         // value in the first is put in lower case.
         EXPECT_EQ(d.ConditionText2, "X-Spam-Flag");
         EXPECT_EQ(d.ConditionText1, "yes");
         EXPECT_EQ(d.ConditionType1, ctEquals);
         EXPECT_EQ(d.FilterActionType, faKill);
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Child<QComboBox>(f, "cboHeaderName")->currentText(), "X-Spam-Flag");
         EXPECT_EQ(Child<QLineEdit>(f, "edtCondition")->text(), "yes");
     }},
    {"priority range",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditPriorityFilter(o, id, edit); },
     [](TFilterEditorBase& f) {
         Choose(f, "cboConditionType", ctBetween);
         // Low goes into the first box and high into the second, but the record holds them the
         // other way round: From is high and To is low. Properties has to swap them back so that
         // the user sees the same order again.
         Choose(f, "cboCondition1", prLow);
         Choose(f, "cboCondition2", prHigh);
         Choose(f, "cboActionType", faSpam);
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.Priority1From, prHigh);
         EXPECT_EQ(d.Priority1To, prLow);
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Code(Child<QComboBox>(f, "cboCondition1")), prLow);
         EXPECT_EQ(Code(Child<QComboBox>(f, "cboCondition2")), prHigh);
         // A range uses the other two boxes, so the one for a single value must be off after
         // loading too, not just after a choice by hand.
         EXPECT_FALSE(Child<QComboBox>(f, "cboCondition")->isEnabled());
     }},
    {"date range entered backwards",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditDateFilter(o, id, edit); },
     [](TFilterEditorBase& f) {
         Choose(f, "cboConditionType", ctBetween);
         // The later day goes in first. Saving puts the two in order, so 10 March and 1 March are
         // stored as 1 to 10 March, and Properties shows them in that order.
         Child<QDateEdit>(f, "dtpCondition1")->setDate(QDate(2024, 3, 10));
         Child<QDateEdit>(f, "dtpCondition2")->setDate(QDate(2024, 3, 1));
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.Date1From, Day(2024, 3, 1));
         EXPECT_EQ(d.Date1To, Day(2024, 3, 10));
         // The fill step leaves the action alone, so the stored one comes from the default setting
         // named in the message.
         EXPECT_EQ(d.FilterActionType, faKill) << "DefaultFilterActionType";
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Child<QDateEdit>(f, "dtpCondition1")->date(), QDate(2024, 3, 1));
         EXPECT_EQ(Child<QDateEdit>(f, "dtpCondition2")->date(), QDate(2024, 3, 10));
     }},
    {"size range entered backwards",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditSizeFilter(o, id, edit); },
     [](TFilterEditorBase& f) {
         Choose(f, "cboConditionType", ctBetween);
         // As with the dates, the ends are sorted on saving: 5000 and 1000 become From 1000 and To
         // 5000.
         Child<QSpinBox>(f, "edtCondition1")->setValue(5000);
         Child<QSpinBox>(f, "edtCondition2")->setValue(1000);
         Choose(f, "cboActionType", faPossibleSpam);
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.Size1From, 1000);
         EXPECT_EQ(d.Size1To, 5000);
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Child<QSpinBox>(f, "edtCondition1")->value(), 1000);
         EXPECT_EQ(Child<QSpinBox>(f, "edtCondition2")->value(), 5000);
         // A QSpinBox stops at 99 unless told otherwise and clamps larger values. The editor has
         // to raise the limit to the largest 32-bit int, or big sizes would be cut without notice.
         EXPECT_EQ(Child<QSpinBox>(f, "edtCondition")->maximum(), 2147483647);
     }},
    {"attachment",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditAttachmentFilter(o, id, edit); },
     [](TFilterEditorBase& f) {
         Choose(f, "cboConditionType", ctIsPresent);
         Choose(f, "cboActionType", faKillAfterErrorMessage);
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.ConditionType1, ctIsPresent);
         // No recipient was ticked in the fill step, so the mask is the default for error
         // messages, which is separate from the one for complaints.
         EXPECT_EQ(d.ActionExtInfo, 2) << "DefaultSendErrorMessageToActionExtInfo";
     },
     [](TFilterEditorBase& f) {
         EXPECT_EQ(Code(Child<QComboBox>(f, "cboConditionType")), ctIsPresent);
         // The button serves both kinds of mail, and its caption must match the loaded action
         // before the user touches anything.
         EXPECT_EQ(Child<QToolButton>(f, "btnComplainTo")->text(), "Send error to");
     }},
    {"friend domain",
     [](QWidget* o, int32_t id, bool edit) { return new TfrmAddEditFriend(o, id, edit); },
     [](TFilterEditorBase& f) {
         // A click, not setChecked, so that a handler tied to the button's clicked signal runs as
         // it does for a user.
         Child<QRadioButton>(f, "optAllUsersAtADomain")->click();
         // A full address is entered although a domain is wanted. Saving keeps what follows the @
         // and puts it in lower case, which gives example.org.
         Child<QLineEdit>(f, "edtCondition")->setText("Bob@Example.org");
     },
     [](const TGeneralFilterRecord& d) {
         EXPECT_EQ(d.FilterType, ftFriendDomain);
         EXPECT_EQ(d.ConditionType1, ctEquals);
         EXPECT_EQ(d.ConditionText1, "example.org");
         // The friend editor gets no action from the fill step; the record is expected to hold
         // accept.
         EXPECT_EQ(d.FilterActionType, faAccept);
     },
     [](TFilterEditorBase& f) {
         EXPECT_TRUE(Child<QRadioButton>(f, "optAllUsersAtADomain")->isChecked());
         EXPECT_EQ(Child<QLineEdit>(f, "edtCondition")->text(), "example.org");
     }},
};

}  // namespace

class EditorTableTest : public FilterUiTest, public ::testing::WithParamInterface<TEditorCase> {};

// Runs a row through Add and then through Properties on the entry just stored. The second half
// depends on the id from the first, so the checks on the result and the id are ASSERTs that end
// the test early.
TEST_P(EditorTableTest, AddStoresTheControlsAndPropertiesShowsThemAgain) {
    const TEditorCase& c = GetParam();
    // With another entry already in the file, the count of 2 further down proves that Add appended
    // a record and did not overwrite one.
    Store(MakeDefinition(ftSubject, ctContains, "unrelated"));
    std::unique_ptr<TFilterEditorBase> add(c.make(Owner(), -1, false));
    EXPECT_TRUE(add->windowTitle().startsWith("Add ")) << add->windowTitle().toStdString();
    c.fill(*add);
    click(add.get(), "btnOK");
    // If a check refused the entry, the texts of the boxes are printed, which tells which row data
    // was wrong.
    ASSERT_EQ(add->result(), QDialog::Accepted) << testing::PrintToString(hooks().BoxTexts());
    // Storing a new entry doesn't turn the form into an editor of an existing one. That happens
    // when the user agrees to replace a similar filter, as a later test shows.
    EXPECT_FALSE(add->IsEdit());
    ASSERT_GT(add->FilterId(), 0);
    const TFilterRecord stored = ReadAt(add->FilterId());
    c.stored(stored.Definition);
    EXPECT_EQ(LiveCount(), 2);

    const std::string before = FileBytes();
    std::unique_ptr<TFilterEditorBase> edit(c.make(Owner(), add->FilterId(), true));
    EXPECT_TRUE(edit->windowTitle().endsWith(" Properties"));
    c.shown(*edit);
    // Nothing was changed, so loading followed by saving has to reproduce the file byte for byte.
    // This catches a field that is loaded or written back differently even if shown doesn't look
    // at it.
    click(edit.get(), "btnOK");
    EXPECT_EQ(edit->result(), QDialog::Accepted);
    EXPECT_TRUE(hooks().boxes.empty()) << "an unchanged entry asks nothing";
    EXPECT_EQ(FileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorTableTest, ::testing::ValuesIn(kEditorCases),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "subject with wildcards" becomes
                             // "subject_with_wildcards". Row names must stay different after this
                             // change, since duplicate test names are an error.
                             std::string name = info.param.name;
                             // The cast below matters because isalnum is undefined for negative
                             // values, which a plain char can have.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(FilterUiTest, EnableRulesFollowConditionHeaderNameAndAction) {
    // Condition (and header name) x value controls and option boxes.
    TfrmAddEditHeaderFilter header(Owner(), -1, false);
    // One editor is reused for all rows, so each row sets both the name and the condition, and the
    // state must follow from the current pair alone. Several names are written in another case to
    // show that they match regardless of it.
    struct THeaderCase {
        const char* name;
        uint8_t condition;
        // X-Mailer holds no address, so it allows the value and the case box but not the address
        // box. A condition that needs no value, such as ctIsMissing, turns all three off even for
        // From.
        bool value, caseBox, addressBox;
    } headerCases[] = {
        {"From", ctContains, true, true, true},          {"X-Mailer", ctContains, true, true, false},
        {"RECEIVED(ONLY FIRST)", ctEquals, true, true, true}, {"messagetext", ctEndsWith, true, true, true},
        {"reply-to", ctNotEndsWith, true, true, true},   {"From", ctIsMissing, false, false, false},
        {"From", ctUppercase, false, false, false},      {"To", ctStartsWithNumber, false, false, false},
    };
    for (const auto& c : headerCases) {
        Child<QComboBox>(header, "cboHeaderName")->setEditText(c.name);
        Choose(header, "cboConditionType", c.condition);
        EXPECT_EQ(findWidget<QLineEdit>(&header, "edtCondition")->isEnabled(), c.value)
            << c.name << " " << int(c.condition);
        EXPECT_EQ(findWidget<QCheckBox>(&header, "chkCaseSensitive")->isEnabled(), c.caseBox)
            << c.name << " " << int(c.condition);
        EXPECT_EQ(findWidget<QCheckBox>(&header, "chkFilterOnAddressPartOnly")->isEnabled(), c.addressBox)
            << c.name << " " << int(c.condition);
    }
    // This relies on the last row of the table, whose condition takes no value and so leaves the
    // field disabled. A new last row that enables it would break this check.
    EXPECT_NE(findWidget<QLineEdit>(&header, "edtCondition")->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Active, QPalette::Base))
        << "a disabled value control takes the button-face colour";

    TfrmAddEditSubjectMessageTextFilter subject(Owner(), -1, false, ftSubject);
    // Only the first element names std::pair; the type of the list is deduced from it, and the
    // braces that follow are converted to that type.
    for (auto [condition, on] : {std::pair{ctContains, true}, {ctNotStartsWith, true}, {ctIsBlank, false},
                                 {ctMostlyNumbers, false}}) {
        Choose(findWidget<QComboBox>(&subject, "cboConditionType"), condition);
        EXPECT_EQ(findWidget<QPlainTextEdit>(&subject, "mmCondition")->isEnabled(), on) << int(condition);
        EXPECT_EQ(findWidget<QCheckBox>(&subject, "chkCaseSensitive")->isEnabled(), on) << int(condition);
        EXPECT_EQ(findWidget<QCheckBox>(&subject, "chkContainsWildcard")->isEnabled(), on) << int(condition);
    }

    TfrmAddEditSenderFilter sender(Owner(), -1, false);
    EXPECT_EQ(Code(findWidget<QComboBox>(&sender, "cboUserNameConditionType")), ctNoCondition)
        << "a new sender filter has no condition";
    EXPECT_FALSE(findWidget<QLineEdit>(&sender, "edtUserNameCondition")->isEnabled());
    EXPECT_FALSE(findWidget<QCheckBox>(&sender, "chkCaseSensitive")->isEnabled());
    // The user name still has no condition here, so the case box can be switched on by the
    // domain's condition alone.
    Choose(findWidget<QComboBox>(&sender, "cboDomainConditionType"), ctContains);
    EXPECT_TRUE(findWidget<QLineEdit>(&sender, "edtDomainCondition")->isEnabled());
    EXPECT_TRUE(findWidget<QCheckBox>(&sender, "chkCaseSensitive")->isEnabled()) << "either condition allows the box";

    // Single value or range.
    TfrmAddEditSizeFilter size(Owner(), -1, false);
    TfrmAddEditPriorityFilter priority(Owner(), -1, false);
    TfrmAddEditDateFilter date(Owner(), -1, false);
    // Gives the three editors one shape, whatever widgets they use for their values. The pointers
    // refer to the local forms above, which must outlive the table.
    struct TRangeCase {
        TFilterEditorBase* editor;
        QComboBox* condition;
        QWidget* single;
        QWidget* from;
        QWidget* to;
    } ranges[] = {
        {&size, findWidget<QComboBox>(&size, "cboConditionType"), findWidget<QSpinBox>(&size, "edtCondition"),
         findWidget<QSpinBox>(&size, "edtCondition1"), findWidget<QSpinBox>(&size, "edtCondition2")},
        {&priority, findWidget<QComboBox>(&priority, "cboConditionType"),
         findWidget<QComboBox>(&priority, "cboCondition"), findWidget<QComboBox>(&priority, "cboCondition1"),
         findWidget<QComboBox>(&priority, "cboCondition2")},
        {&date, findWidget<QComboBox>(&date, "cboConditionType"), findWidget<QDateEdit>(&date, "dtpCondition"),
         findWidget<QDateEdit>(&date, "dtpCondition1"), findWidget<QDateEdit>(&date, "dtpCondition2")},
    };
    for (const auto& r : ranges) {
        // Each condition enables either the single control or both ends of the range, never a mix.
        // Going through all three in a row also checks that leaving a state undoes it.
        for (auto [condition, single, range] : {std::tuple{ctEquals, true, false}, {ctLess, true, false},
                                                {ctBetween, false, true}}) {
            Choose(r.condition, condition);
            EXPECT_EQ(r.single->isEnabled(), single) << r.editor->windowTitle().toStdString() << int(condition);
            EXPECT_EQ(r.from->isEnabled(), range) << r.editor->windowTitle().toStdString() << int(condition);
            EXPECT_EQ(r.to->isEnabled(), range) << r.editor->windowTitle().toStdString() << int(condition);
        }
    }

    // Action x recipients button and kill-by-force box; the box is hidden
    // unless "ShowKillAnyway".
    EXPECT_FALSE(findWidget<QCheckBox>(&size, "chkKillAnyway")->isVisibleTo(&size));
    EXPECT_EQ(findWidget<QCheckBox>(&size, "chkKillAnyway")->text(), "kill by &force");
    // The button belongs to the two actions that send mail, the kill box to the three that delete.
    // Plain faKill is the row that tells the two rules apart: no recipients, but force is allowed.
    struct TActionCase {
        uint8_t action;
        bool button;
        const char* caption;
        bool kill;
    } actions[] = {{faAccept, false, "Complain to", false},
                   {faPossibleSpam, false, "Complain to", false},
                   {faSpam, false, "Complain to", false},
                   {faKill, false, "Complain to", true},
                   {faKillAfterComplaining, true, "Complain to", true},
                   {faKillAfterErrorMessage, true, "Send error to", true}};
    TfrmAddEditAttachmentFilter attachment(Owner(), -1, false);
    for (const auto& a : actions) {
        Choose(findWidget<QComboBox>(&attachment, "cboActionType"), a.action);
        EXPECT_EQ(findWidget<QToolButton>(&attachment, "btnComplainTo")->isEnabled(), a.button) << int(a.action);
        EXPECT_EQ(findWidget<QToolButton>(&attachment, "btnComplainTo")->text().toStdString(), a.caption)
            << int(a.action);
        // The box is hidden at this point, yet its enabled state still has to follow the action.
        EXPECT_EQ(findWidget<QCheckBox>(&attachment, "chkKillAnyway")->isEnabled(), a.kill) << int(a.action);
    }
    TSettings().SetShowKillAnyway(true);
    // A fresh editor is built after the setting changes, because this checks the box as set up for
    // a new form, not an update of one that is already open.
    TfrmAddEditAttachmentFilter shown(Owner(), -1, false);
    EXPECT_TRUE(findWidget<QCheckBox>(&shown, "chkKillAnyway")->isVisibleTo(&shown));
}

// The blocks share one file and build on each other: the replaced entry, the refused edit and the
// forced entry are all used again further down. Their order matters, and the list of boxes is
// cleared between them so that each block checks its own questions.
TEST_F(FilterUiTest, SimilarFiltersAndKillByForceAreConfirmed) {
    const int32_t viagra = Store(MakeDefinition(ftSubject, ctContains, "viagra", faSpam), 7);
    const int32_t casino = Store(MakeDefinition(ftSubject, ctContains, "casino", faSpam));
    // Returns a filled form that hasn't been saved, so that a block can queue its answers or tick
    // the kill box before pressing OK. It is held by pointer because a dialog can't be copied or
    // moved.
    auto addSubject = [&](const char* text, uint8_t action) {
        auto form = std::make_unique<TfrmAddEditSubjectMessageTextFilter>(Owner(), -1, false, ftSubject);
        findWidget<QPlainTextEdit>(form.get(), "mmCondition")->setPlainText(text);
        Choose(findWidget<QComboBox>(form.get(), "cboActionType"), action);
        return form;
    };

    {   // An equal Add answered No stays open and writes nothing.
        const std::string before = FileBytes();
        // "VIAGRA" matches the stored "viagra" because neither is case sensitive. The action
        // differs, faKill against faSpam, and that doesn't keep them from being similar.
        auto form = addSubject("VIAGRA", faKill);
        // The answer must be queued before the click, since the question comes up and is answered
        // while the click is still being handled.
        hooks().setNextAnswer(TBoxAnswer::No);
        click(form.get(), "btnOK");
        EXPECT_NE(form->result(), QDialog::Accepted);
        // The expected text comes from the string table by its number, so a new wording there
        // doesn't break the test.
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{platform::LoadStr(1196)});
        EXPECT_EQ(FileBytes(), before);
        EXPECT_FALSE(form->IsEdit());
    }
    hooks().boxes.clear();
    {   // Yes replaces the old entry in place with the new action.
        auto form = addSubject("VIAGRA", faKill);
        hooks().setNextAnswer(TBoxAnswer::Yes);
        click(form.get(), "btnOK");
        EXPECT_EQ(form->result(), QDialog::Accepted);
        // After Yes the form has taken over the old entry: it counts as an edit, and its id is
        // that of the first filter. The count stays at 2 because no record is added.
        EXPECT_TRUE(form->IsEdit());
        EXPECT_EQ(form->FilterId(), viagra);
        EXPECT_EQ(LiveCount(), 2);
        EXPECT_EQ(ReadAt(viagra).Definition.FilterActionType, faKill);
        EXPECT_EQ(ReadAt(viagra).HitCount, 0) << "the working record's counter, 0 for a new entry";
    }
    hooks().boxes.clear();
    {   // Editing one entry into a copy of another is refused.
        const std::string before = FileBytes();
        // Unlike on Add, there is nothing to choose: replacing would leave two ids for one
        // condition. The form shows a warning instead of a question, stays open and writes
        // nothing.
        TfrmAddEditSubjectMessageTextFilter form(Owner(), casino, true, ftSubject);
        findWidget<QPlainTextEdit>(&form, "mmCondition")->setPlainText("viagra");
        click(&form, "btnOK");
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{platform::LoadStr(1198)});
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
        EXPECT_EQ(FileBytes(), before);
    }
    hooks().boxes.clear();

    TSettings().SetShowKillAnyway(true);
    {   // Kill by force on a new filter: No focuses the box; Cancel after a
        // Yes to the replace question leaves the file byte for byte.
        const std::string before = FileBytes();
        // The refused edit above left the casino entry as it was, so this Add meets it and asks
        // about replacing first. The question on kill by force comes second, and the answers are
        // queued in that order.
        auto form = addSubject("casino", faKill);
        // Shown and made active so that the keyboard focus can be checked after the second
        // question.
        form->show();
        QApplication::setActiveWindow(form.get());
        findWidget<QCheckBox>(form.get(), "chkKillAnyway")->setChecked(true);
        hooks().setNextAnswer(TBoxAnswer::Yes);  // replace
        hooks().setNextAnswer(TBoxAnswer::No);   // kill by force
        click(form.get(), "btnOK");
        EXPECT_EQ(hooks().BoxTexts(),
                  (std::vector<std::string>{platform::LoadStr(1196), platform::LoadStr(1370)}));
        EXPECT_EQ(form->focusWidget(), findWidget<QCheckBox>(form.get(), "chkKillAnyway"));
        // The Yes to the first question has not reached the file yet. The write waits until all
        // questions are settled, so Cancel can still drop the replacement.
        click(form.get(), "btnCancel");
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(FileBytes(), before);
    }
    hooks().boxes.clear();
    int32_t forced = -1;
    {
        // No stored entry resembles this one, so the only question is the one on kill by force,
        // and one Yes is enough.
        auto form = addSubject("lottery", faKill);
        findWidget<QCheckBox>(form.get(), "chkKillAnyway")->setChecked(true);
        hooks().setNextAnswer(TBoxAnswer::Yes);
        click(form.get(), "btnOK");
        EXPECT_EQ(form->result(), QDialog::Accepted);
        forced = form->FilterId();
        EXPECT_EQ(ReadAt(forced).Definition.Flags & ffKillByForce, ffKillByForce);
    }
    hooks().boxes.clear();
    {   // Already stored with kill by force: no question.
        // The question is asked when the bit is newly set. This entry already has it, so an
        // unchanged save passes without a box.
        TfrmAddEditSubjectMessageTextFilter form(Owner(), forced, true, ftSubject);
        click(&form, "btnOK");
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(hooks().boxes.empty());
    }
    // Hides the box again for the forms built below, so the user can neither see nor change the
    // bit there.
    TSettings().SetShowKillAnyway(false);
    {   // Hidden box: the bit stays with a kill action and goes with another.
        // An unchanged save through a form with a hidden box must not drop the bit the user once
        // agreed to.
        TfrmAddEditSubjectMessageTextFilter keep(Owner(), forced, true, ftSubject);
        click(&keep, "btnOK");
        EXPECT_EQ(ReadAt(forced).Definition.Flags & ffKillByForce, ffKillByForce);
        TfrmAddEditSubjectMessageTextFilter change(Owner(), forced, true, ftSubject);
        // The bit has a meaning for kill actions alone, so choosing another action clears it even
        // though the box can't be seen.
        Choose(findWidget<QComboBox>(&change, "cboActionType"), faSpam);
        click(&change, "btnOK");
        EXPECT_EQ(ReadAt(forced).Definition.Flags & ffKillByForce, 0);
        EXPECT_TRUE(hooks().boxes.empty());
    }
}

TEST_F(FilterUiTest, TheTwoRecipientMasksAreKeptApart) {
    TfrmAddEditSubjectMessageTextFilter form(Owner(), -1, false, ftSubject);
    form.show();
    findWidget<QPlainTextEdit>(&form, "mmCondition")->setPlainText("refinance");
    // The recipients button is enabled only by an action that sends mail, so the action has to be
    // chosen before the click below.
    Choose(findWidget<QComboBox>(&form, "cboActionType"), faKillAfterComplaining);
    // While the menu is up: tick "'webmaster' account", then close it.
    QTimer timer;
    int popups = 0;
    // The click on the button doesn't return until the menu is closed, so the test can't act on
    // the menu after it. The timer fires from the event loop that runs meanwhile and does the
    // user's part.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A tick may come before the menu is up. It does nothing, and the next one, 10 ms later,
        // tries again.
        if (!menu) return;
        ++popups;
        // The entry is found by its position in the menu, so inserting one above it would tick a
        // different account.
        menu->actions()[4]->trigger();
        menu->close();
    });
    timer.start(10);
    findWidget<QToolButton>(&form, "btnComplainTo")->click();
    timer.stop();
    // Exactly one menu was handled. With 0 the masks below would hold just their starting values,
    // and the test would prove nothing.
    EXPECT_EQ(popups, 1);
    // Abuse and postmaster were ticked from the start, and the menu added webmaster. The mask for
    // error messages, checked next, must not pick up that change.
    EXPECT_EQ(form.ComplainToRecipients(), cmpAbuse | cmpPostmaster | cmpWebmaster);
    EXPECT_EQ(form.SendErrorToRecipients(), cmpReplyAddress);
    Choose(findWidget<QComboBox>(&form, "cboActionType"), faKillAfterErrorMessage);
    // The mask that is stored is the one that belongs to the action in force at OK. The three
    // complaint accounts stay out of the record, which gets the reply address alone.
    click(&form, "btnOK");
    EXPECT_EQ(ReadAt(form.FilterId()).Definition.ActionExtInfo, cmpReplyAddress);
}

TEST_F(FilterUiTest, ChecksRefuseWithTheirMessageAndFocus) {
    // Each row names the message and the control that should have the focus after a refused OK.
    // Rows get a new form that has no stored entry behind it, and fill brings it to the first
    // check it should fail.
    struct TCheckCase {
        const char* name;
        std::function<TFilterEditorBase*(QWidget*)> make;
        std::function<void(TFilterEditorBase&)> fill;
        std::string message;
        const char* focus;
    } cases[] = {
        {"sender without conditions", [](QWidget* o) { return new TfrmAddEditSenderFilter(o, -1, false); },
         [](TFilterEditorBase&) {}, "Please choose one type of condition type.", "cboUserNameConditionType"},
        {"sender with an empty user", [](QWidget* o) { return new TfrmAddEditSenderFilter(o, -1, false); },
         [](TFilterEditorBase& f) { Choose(f, "cboUserNameConditionType", ctContains); },
         "Filter condition can't be empty.", "edtUserNameCondition"},
        {"sender without look-in headers", [](QWidget* o) { return new TfrmAddEditSenderFilter(o, "spam.example"); },
         [](TFilterEditorBase& f) { static_cast<TfrmAddEditSenderFilter&>(f).SetLookInMask(0); },
         "Choose at least one look up field.", "btnOK"},  // the list is hidden: the focus stays
        {"empty subject", [](QWidget* o) { return new TfrmAddEditSubjectMessageTextFilter(o, -1, false, ftSubject); },
         [](TFilterEditorBase&) {}, "Filter condition can't be empty.", "mmCondition"},
        {"too many wildcards",
         [](QWidget* o) { return new TfrmAddEditSubjectMessageTextFilter(o, -1, false, ftMessageText); },
         [](TFilterEditorBase& f) {
             // Alternates "a" and "*" from an even and an odd length, which gives 32 letters and
             // 31 asterisks. The 63 bytes still fit the stored field, so the refusal is due to the
             // wildcards and not the length.
             std::string text;
             while (text.size() < 63) text += text.size() % 2 ? "*" : "a";
             Child<QPlainTextEdit>(f, "mmCondition")->setPlainText(QString::fromStdString(text));
             Child<QCheckBox>(f, "chkContainsWildcard")->setChecked(true);
         },
         "Too many wildcards in the filter condition you entered, please delete some wildcards.", "mmCondition"},
        {"header without a name", [](QWidget* o) { return new TfrmAddEditHeaderFilter(o, -1, false); },
         [](TFilterEditorBase& f) { Child<QComboBox>(f, "cboHeaderName")->setEditText(""); },
         "Header name can't be empty.", "cboHeaderName"},
        {"header from the Filters dialog", [](QWidget* o) { return new TfrmAddEditHeaderFilter(o, -1, false); },
         [](TFilterEditorBase&) {}, "Filter condition can't be empty.", "edtCondition"},
        {"friend without address", [](QWidget* o) { return new TfrmAddEditFriend(o, -1, false); },
         [](TFilterEditorBase&) {}, "Email address can't be empty.", "edtCondition"},
    };
    for (const auto& c : cases) {
        // The hooks outlast a single row, so boxes from the row before must be cleared or the
        // exact comparison below would fail.
        hooks().boxes.clear();
        std::unique_ptr<TFilterEditorBase> form(c.make(Owner()));
        form->show();
        // The form is shown and active before fill and OK run, so that the check can move the
        // focus to the control at fault.
        QApplication::setActiveWindow(form.get());
        c.fill(*form);
        click(form.get(), "btnOK");
        EXPECT_NE(form->result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.message}) << c.name;
        // A failed EXPECT doesn't stop the test, so the list may be empty here, and reading its
        // first element would then be undefined.
        if (!hooks().boxes.empty()) {
            EXPECT_EQ(hooks().boxes[0].caption, AppInfo.ProductName) << c.name;
        }
        // The form may have no focus widget at all. That case is reported as an empty name, which
        // fails the comparison without a null access.
        QWidget* focus = form->focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "", c.focus) << c.name;
    }
    // None of the refused forms may have written an entry. The count has to be taken here, before
    // the accepted forms below store theirs.
    EXPECT_EQ(LiveCount(), 0);

    // Three letters around two asterisks compile and are stored as a pattern.
    TfrmAddEditSubjectMessageTextFilter wildcard(Owner(), -1, false, ftSubject);
    findWidget<QPlainTextEdit>(&wildcard, "mmCondition")->setPlainText("a*b*c");
    findWidget<QCheckBox>(&wildcard, "chkContainsWildcard")->setChecked(true);
    click(&wildcard, "btnOK");
    ASSERT_EQ(wildcard.result(), QDialog::Accepted);
    // The tokens are a, *, b, * and c, so the pattern has 5. This also shows that the limit tested
    // above leaves ordinary patterns alone.
    EXPECT_EQ(TGeneralFilterRecord::PatternTokens(ReadAt(wildcard.FilterId()).Definition).size(), 5u);
    // Unchecked, the same characters are plain text.
    TfrmAddEditSubjectMessageTextFilter plain(Owner(), -1, false, ftSubject);
    findWidget<QPlainTextEdit>(&plain, "mmCondition")->setPlainText("a*b*c");
    click(&plain, "btnOK");
    // The asterisks stay as typed and no option bit is set, so a later load won't take the text
    // for a pattern.
    EXPECT_EQ(ReadAt(plain.FilterId()).Definition.ConditionText1, "a*b*c");
    EXPECT_EQ(ReadAt(plain.FilterId()).Definition.Options, 0);
}

// The fields hold 63 bytes, not 63 characters. The texts are typed key by key, and the controls
// must stop accepting input at the limit, so that nothing is cut when the record is stored.
TEST_F(FilterUiTest, TextsTakeNoMoreBytesThanTheirStoredField) {
    const QString e = QString(QChar(0xE9));  // two bytes in UTF-8
    TfrmAddEditHeaderFilter header(Owner(), -1, false);
    header.show();
    // 40 of these letters would take 80 bytes. 31 of them make 62, and the 32nd would need bytes
    // 63 and 64, so it is refused as a whole instead of being split.
    Type(findWidget<QLineEdit>(&header, "edtCondition"), e.repeated(40));
    EXPECT_EQ(findWidget<QLineEdit>(&header, "edtCondition")->text(), e.repeated(31));
    // One byte is left after the 62 above. The "x" fills it and the "y" is dropped, so a refused
    // long character doesn't block a shorter one.
    Type(findWidget<QLineEdit>(&header, "edtCondition"), "xy");
    EXPECT_EQ(findWidget<QLineEdit>(&header, "edtCondition")->text(), e.repeated(31) + "x");
    // The editable combo box is typed into through its inner line edit. Its limit also counts
    // UTF-8 bytes.
    Type(findWidget<QComboBox>(&header, "cboHeaderName")->lineEdit(), QString(70, 'h'));
    EXPECT_LE(findWidget<QComboBox>(&header, "cboHeaderName")->currentText().toUtf8().size(), 63);

    TfrmAddEditSubjectMessageTextFilter subject(Owner(), -1, false, ftSubject);
    subject.show();
    // 2 bytes for the first letter and 61 for the rest make 63, so the final "b" is the one that
    // no longer fits.
    Type(findWidget<QPlainTextEdit>(&subject, "mmCondition"), e + QString(61, 'a') + "b");
    EXPECT_EQ(findWidget<QPlainTextEdit>(&subject, "mmCondition")->toPlainText(), e + QString(61, 'a'))
        << "no 64th byte";
    findWidget<QPlainTextEdit>(&subject, "mmCondition")->clear();
    // The field is nearly empty, so the Return is refused for what it is and not for lack of room.
    Type(findWidget<QPlainTextEdit>(&subject, "mmCondition"), "one\n");
    EXPECT_EQ(findWidget<QPlainTextEdit>(&subject, "mmCondition")->toPlainText(), "one")
        << "a subject takes no line break";

    TfrmAddEditSubjectMessageTextFilter text(Owner(), -1, false, ftMessageText);
    text.show();
    // 60 letters, 2 bytes for the line break and 1 for "b" make 63, which leaves no room for "c".
    // Counting the break as the single \n of the control would let in one byte too many.
    Type(findWidget<QPlainTextEdit>(&text, "mmCondition"), QString(60, 'a') + "\nbc");
    EXPECT_EQ(findWidget<QPlainTextEdit>(&text, "mmCondition")->toPlainText(), QString(60, 'a') + "\nb")
        << "a line break counts as CR LF";
    click(&text, "btnOK");
    // The stored text is exactly 63 bytes with its CR LF, so what the control accepted fits the
    // field without being cut.
    EXPECT_EQ(ReadAt(text.FilterId()).Definition.ConditionText1, std::string(60, 'a') + "\r\nb");
}

TEST_F(FilterUiTest, SenderEditorFromAnAddressAndItsLookInBits) {
    // The address is split at the @, and both parts get an exact match. The look-in mask starts
    // with its default.
    TfrmAddEditSenderFilter full(Owner(), std::string("joe@spam.example"));
    EXPECT_EQ(Code(findWidget<QComboBox>(&full, "cboUserNameConditionType")), ctEquals);
    EXPECT_EQ(findWidget<QLineEdit>(&full, "edtUserNameCondition")->text(), "joe");
    EXPECT_EQ(Code(findWidget<QComboBox>(&full, "cboDomainConditionType")), ctEquals);
    EXPECT_EQ(findWidget<QLineEdit>(&full, "edtDomainCondition")->text(), "spam.example");
    EXPECT_EQ(full.GetLookInMask(), DefaultLookInMask);
    // Without an @ the whole text is taken as the domain, and the user name is left without a
    // condition.
    TfrmAddEditSenderFilter domain(Owner(), std::string("spam.example"));
    EXPECT_EQ(Code(findWidget<QComboBox>(&domain, "cboUserNameConditionType")), ctNoCondition);
    EXPECT_EQ(findWidget<QLineEdit>(&domain, "edtDomainCondition")->text(), "spam.example");

    // The More button shows and hides the look-in area.
    EXPECT_FALSE(full.LookInShown());
    // The handler is called directly, so no visible window is needed. The first call opens the
    // area and the second closes it again, with the caption pointing the other way each time.
    full.btnMoreClick();
    EXPECT_TRUE(full.LookInShown());
    EXPECT_EQ(findWidget<QPushButton>(&full, "btnMore")->text(), "<< &More");
    full.btnMoreClick();
    EXPECT_EQ(findWidget<QPushButton>(&full, "btnMore")->text(), "&More >>");

    // A stored mask with To (not offered) keeps it; a value control that
    // takes no value stores an empty text.
    auto d = MakeDefinition(ftSender, ctContains, "sales");
    d.ConditionType2 = ctEquals;
    d.ConditionText2 = "spam.example";
    // To has no row in the list, while From does. The editor reports the part that is offered, so
    // GetLookInMask gives liFrom alone after loading.
    d.ConditionExtInfo = liTo | liFrom;
    const int32_t id = Store(d);
    TfrmAddEditSenderFilter edit(Owner(), id, true);
    EXPECT_EQ(edit.GetLookInMask(), liFrom);
    // The new condition takes no value. The old text stays in the control, so a user who switches
    // back still has it; it is emptied in the record when saved.
    Choose(findWidget<QComboBox>(&edit, "cboUserNameConditionType"), ctIsBlank);
    EXPECT_EQ(findWidget<QLineEdit>(&edit, "edtUserNameCondition")->text(), "sales");
    findWidget<QListWidget>(&edit, "lstLookIn")->item(5)->setCheckState(Qt::Checked);  // Reply-To
    click(&edit, "btnOK");
    ASSERT_EQ(edit.result(), QDialog::Accepted);
    // From was ticked already, Reply-To was added by hand, and To is carried over from the loaded
    // record although the user never saw it.
    EXPECT_EQ(ReadAt(id).Definition.ConditionExtInfo, liTo | liFrom | liReplyTo);
    EXPECT_EQ(ReadAt(id).Definition.ConditionText1, "");
}

TEST_F(FilterUiTest, FriendEditorKeepsTheAddressAndListTextsInStep) {
    // The editor starts with two separate texts, one for the sender's address and one for the
    // mailing list, and the radio buttons choose which one the field shows.
    TfrmAddEditFriend form(Owner(), std::string("joe@example.com"), std::string("list@lists.example.org"));
    EXPECT_EQ(form.windowTitle(), "Add Friend");
    EXPECT_TRUE(findWidget<QRadioButton>(&form, "optSingleEmailAddress")->isChecked());
    EXPECT_EQ(findWidget<QLineEdit>(&form, "edtCondition")->text(), "joe@example.com");
    // Switching to the list and back must not mix the two texts, so each is read again after its
    // button is clicked.
    findWidget<QRadioButton>(&form, "optMailingList")->click();
    EXPECT_EQ(findWidget<QLineEdit>(&form, "edtCondition")->text(), "list@lists.example.org");
    findWidget<QRadioButton>(&form, "optSingleEmailAddress")->click();
    EXPECT_EQ(findWidget<QLineEdit>(&form, "edtCondition")->text(), "joe@example.com");
    // The domain is no third text of its own: it is the part of the address after the @. Clicks
    // are used so that the form sees each switch and can carry the text over.
    findWidget<QRadioButton>(&form, "optAllUsersAtADomain")->click();
    EXPECT_EQ(findWidget<QLineEdit>(&form, "edtCondition")->text(), "example.com");
    findWidget<QLineEdit>(&form, "edtCondition")->setText("other.example");
    findWidget<QRadioButton>(&form, "optSingleEmailAddress")->click();
    EXPECT_EQ(findWidget<QLineEdit>(&form, "edtCondition")->text(), "joe@other.example")
        << "the user part stays with the new domain";
    findWidget<QRadioButton>(&form, "optAllUsersAtADomain")->click();
    // A whole address typed while the domain option is on is stored as its domain only, here
    // third.example.
    findWidget<QLineEdit>(&form, "edtCondition")->setText("ann@third.example");
    click(&form, "btnOK");
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ReadAt(form.FilterId()).Definition.ConditionText1, "third.example");
    EXPECT_EQ(ReadAt(form.FilterId()).Definition.FilterType, ftFriendDomain);

    // An empty list text takes the entry's text when switching to the list.
    auto d = MakeDefinition(ftFriendAddress, ctEquals, "bob@example.net", faAccept);
    const int32_t id = Store(d);
    TfrmAddEditFriend edit(Owner(), id, true);
    EXPECT_EQ(edit.windowTitle(), "Friend Properties");
    // This form was opened on a stored entry and has no list text of its own yet. Without the
    // fallback the switch would leave the user with an empty field.
    findWidget<QRadioButton>(&edit, "optMailingList")->click();
    EXPECT_EQ(findWidget<QLineEdit>(&edit, "edtCondition")->text(), "bob@example.net");

    // An equal friend entry (ignoring case) asks to replace it.
    TfrmAddEditFriend again(Owner(), std::string("BOB@example.net"), std::string());
    // The entry stored above has the same address in lower case, so OK asks first. No leaves that
    // entry alone.
    hooks().setNextAnswer(TBoxAnswer::No);
    click(&again, "btnOK");
    // The boxes were not cleared in this test, so a single text also shows that the OK on the
    // first form asked nothing.
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{platform::LoadStr(1196)});
}

TEST_F(FilterUiTest, HelpButtonsAskTheProgramsHelpForTheirContext) {
    // Filled through a reference by the handler below. It is declared before the seam and so is
    // destroyed after it, which keeps the reference valid for as long as the handler can be
    // called.
    std::vector<int> asked;
    const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
        with.ShowHelp = [&](int context) { asked.push_back(context); };
    });
    TfrmAddEditSenderFilter sender(Owner(), -1, false);
    TfrmAddEditSubjectMessageTextFilter subject(Owner(), -1, false, ftSubject);
    TfrmAddEditSubjectMessageTextFilter text(Owner(), -1, false, ftMessageText);
    TfrmAddEditHeaderFilter header(Owner(), -1, false);
    TfrmAddEditFriend person(Owner(), -1, false);
    // The list type is written out because pointers to different form classes have no common type
    // that the compiler could deduce.
    for (QWidget* form : std::initializer_list<QWidget*>{&sender, &subject, &text, &header, &person})
        click(form, "btnHelp");
    // The numbers come in the order of the clicks. Subject and message text share one class but
    // must ask for different contexts, 1009 and 1010, so the context depends on the filter type
    // too.
    EXPECT_EQ(asked, (std::vector<int>{1008, 1009, 1010, 1011, 1013}));
    TfrmAddEditSizeFilter size(Owner(), -1, false);
    // findChild returns null when there is no such child, which makes it fit for checking that a
    // button is absent.
    EXPECT_EQ(size.findChild<QPushButton*>("btnHelp"), nullptr) << "no help context, no button";
}
