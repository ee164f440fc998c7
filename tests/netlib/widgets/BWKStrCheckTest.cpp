/*
 * Checks the validator attached to edit fields, the walk that runs such validators over a window,
 * and helpers for lists, combo boxes, check boxes and selections. Warnings go through the user
 * interface hooks, where the fixture puts a recorder, so tests can read the caption and text of
 * what a user would have seen. Most of the cases depend on how widgets are nested, since that
 * decides which validators the walk reaches.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "netlib/widgets/BWKStrCheck.h"
#include "netlib/widgets/BWKWidgetUtils.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"

using namespace netlib;

namespace {

struct Shown {
    platform::TMessageKind kind;
    std::string caption, text;
};

// Keeps the messages in the order they were shown, so that tests can count them as well as read
// them.
class RecordingHooks : public platform::TUiHooks {
public:
    std::vector<Shown> shown;
    void ShowMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text) override {
        shown.push_back({kind, caption, text});
    }
};

class StrCheckTest : public ::testing::Test {
protected:
    // Each test gets a new fixture and so an empty record. TearDown clears the global pointer
    // before the recorder is destroyed.
    void SetUp() override { platform::SetUiHooks(&hooks); }
    void TearDown() override { platform::SetUiHooks(nullptr); }
    RecordingHooks hooks;
};

}  // namespace

TEST_F(StrCheckTest, MinLengthTrimAndMessages) {
    QLineEdit edit;
    auto* check = new TBWKStrCheck(&edit);
    EXPECT_EQ(check->MinLength(), 0);
    EXPECT_TRUE(check->Check(false, false));  // nothing demanded
    // Negative lengths are raised to 0, which means that nothing is demanded.
    check->SetMinLength(-5);
    EXPECT_EQ(check->MinLength(), 0);

    check->SetMinLength(3);
    check->RTrim = true;
    // Five characters, but trimming comes before measuring: "ab" is left, and 2 is below 3. The
    // trimmed text is written back into the field even though the check fails.
    edit.setText("ab  \t");
    EXPECT_FALSE(check->Check(false, false));
    EXPECT_EQ(edit.text(), "ab");
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(hooks.shown[0].kind, platform::TMessageKind::Warning);
    EXPECT_EQ(hooks.shown[0].text, "This field needs at least 3 characters.");
    EXPECT_EQ(hooks.shown[0].caption, platform::BuildVersionInfo().productName);

    check->LTrim = true;
    // With both trims on, nothing remains of the three blanks. An empty field gets a message of
    // its own instead of the one that names the minimum.
    edit.setText("   ");
    EXPECT_FALSE(check->Check(false, false));
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(hooks.shown.back().text, "This field can't be empty.");

    // Exactly three characters remain after trimming, and the minimum itself is enough.
    edit.setText("  abc");
    EXPECT_TRUE(check->Check(false, false));
    EXPECT_EQ(edit.text(), "abc");
}

TEST_F(StrCheckTest, OnCheckRunsOnlyAfterTheBuiltInTestPassed) {
    QLineEdit edit;
    auto* check = new TBWKStrCheck(&edit);
    int calls = 0;
    // The handler answers through its reference parameters: valid decides the result and msg
    // becomes the text shown. Its sender is the edit, whereas the loading handler further down
    // gets the checker.
    check->OnCheck = [&](QObject* sender, bool& valid, std::string& msg) {
        ++calls;
        EXPECT_EQ(sender, &edit);
        valid = false;
        msg = "Not a host name.";
    };
    edit.setText("x y");
    EXPECT_FALSE(check->Check(false, false));
    EXPECT_EQ(hooks.shown.back().text, "Not a host name.");
    EXPECT_EQ(calls, 1);
    // "x y" has 3 characters, fewer than 10, so the built-in test already fails and the handler
    // isn't asked again: calls stays at 1.
    check->SetMinLength(10);
    EXPECT_FALSE(check->Check(false, false));
    EXPECT_EQ(calls, 1);

    int loaded = 0;
    check->OnGetTextColRestricInfo = [&](QObject* sender) {
        EXPECT_EQ(sender, check);
        ++loaded;
    };
    check->DoOwnerLoaded();
    EXPECT_EQ(loaded, 1);
}

TEST_F(StrCheckTest, CheckBWKCtrlsStopsAtTheFirstFailureAndShowsItsPage) {
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, "one");
    tabs->addTab(page2, "two");
    // Both edits are empty and would fail, so a single recorded message proves that the walk
    // stopped at the first. They lie on the second page, which isn't the current one at the start.
    auto* first = new QLineEdit(page2);
    auto* second = new QLineEdit(page2);
    (new TBWKStrCheck(first))->SetMinLength(2);
    (new TBWKStrCheck(second))->SetMinLength(2);
    dialog.show();
    // The dialog's only direct child widget is the tab widget, which has no checker, so nothing
    // can fail here.
    EXPECT_TRUE(CheckBWKCtrls(&dialog, true, true, false));  // not recursive: only direct children
    EXPECT_FALSE(CheckBWKCtrls(&dialog, true, true, true));
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(tabs->currentWidget(), page2);

    // A composite control whose embedded edit holds the checker.
    QWidget composite;
    // Has no parent, so the walk can reach it only through the "Edit" property of the composite,
    // and the test has to delete it itself.
    auto* inner = new QLineEdit;
    (new TBWKStrCheck(inner))->SetMinLength(1);
    composite.setProperty("Edit", QVariant::fromValue<QObject*>(inner));
    QWidget holder;
    composite.setParent(&holder);
    EXPECT_FALSE(CheckBWKCtrls(&holder, false, false, false));
    inner->setText("ok");
    EXPECT_TRUE(CheckBWKCtrls(&holder, false, false, false));
    // The holder is destroyed before the composite and would delete it as its child, although it
    // lives on the stack. Taking it out first prevents that.
    composite.setParent(nullptr);
    delete inner;
    EXPECT_TRUE(CheckBWKCtrls(new QWidget(&dialog), false, false, true));
}

TEST(BWKWidgetUtils, ListsCombosAndCheckBoxes) {
    QListWidget list;
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(QString::number(i), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Items 0 and 2 are checked and item 1 is not, hence the count of 2.
        item->setCheckState(i == 1 ? Qt::Unchecked : Qt::Checked);
    }
    EXPECT_EQ(CheckListBoxCheckedItemCount(&list), 2);
    SetCheckListBoxItemEnabled(&list, false);
    EXPECT_FALSE(list.item(2)->flags() & Qt::ItemIsEnabled);
    SetCheckListBoxItemEnabled(&list, true);
    EXPECT_TRUE(list.item(2)->flags() & Qt::ItemIsEnabled);

    QComboBox combo;
    combo.addItem("a", 10);
    combo.addItem("b", 20);
    combo.addItem("c", 30);
    combo.setCurrentIndex(0);
    // The last two arguments are the first and last index to search. A last index of -1, as used
    // below, means up to the end of the list.
    SetComboBoxItemIndexByIntObj(&combo, 30, 2, 1);  // empty range: no change
    EXPECT_EQ(combo.currentIndex(), 0);
    SetComboBoxItemIndexByIntObj(&combo, 30, 0, -1);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(GetComboBoxCurrIntObj(&combo), 30);
    // A value that no item holds leaves the selection as it was.
    SetComboBoxItemIndexByIntObj(&combo, 99, 0, -1);
    EXPECT_EQ(combo.currentIndex(), 2);

    QCheckBox box;
    int toggles = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++toggles; });
    // The third argument decides whether the change is silent: with true the box changes without a
    // toggled signal, with false the signal goes out.
    SetCheckBoxChecked(&box, true, true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(toggles, 0);
    SetCheckBoxChecked(&box, false, false);
    EXPECT_EQ(toggles, 1);

    QWidget parent;
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(a);
    auto* plain = new QWidget(&parent);
    // Only widgets that already have the property are to be changed. The one named plain gets none
    // and must still have none at the end, and b, a grandchild, is reached only by the recursive
    // call.
    a->setProperty("AutoCopyToClipboard", 0);
    b->setProperty("AutoCopyToClipboard", 0);
    SetAutoCopyToClipboard(&parent, 1, false);
    EXPECT_EQ(a->property("AutoCopyToClipboard").toInt(), 1);
    EXPECT_EQ(b->property("AutoCopyToClipboard").toInt(), 0);
    SetAutoCopyToClipboard(&parent, 1, true);
    EXPECT_EQ(b->property("AutoCopyToClipboard").toInt(), 1);
    EXPECT_FALSE(plain->property("AutoCopyToClipboard").isValid());

    QLineEdit edit("hello");
    // Starts from an empty selection, so the selected text can only come from the call below.
    edit.setSelection(0, 0);
    CtrlSelAll(&edit);
    EXPECT_EQ(edit.selectedText(), "hello");
}
