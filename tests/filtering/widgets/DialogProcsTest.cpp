// The shared steps of the filter dialogs on real widgets (offscreen), with
// message boxes answered through the UI hooks and the complain-to menu by a timer.
#include "filtering/widgets/DialogProcs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

#include "gui/GuiTestBase.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/GeneralFilterRecord.h"
#include "platform/StringTable.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TGeneralFilterRecord;
using filtering::cmpAbuse;
using filtering::cmpPostmaster;
using filtering::cmpReplyAddress;
using filtering::cmpSender;
using filtering::cmpWebmaster;
using filtering::ctContains;
using filtering::faKill;
using filtering::faSpam;
using filtering::ffKillByForce;
using filtering::ftSubject;

using records::AppInfo;
using records::CreateDataFolders;

using filtering::widgets::ConfirmFilterChange;
using filtering::widgets::CreateComplainToPopupMenu;
using filtering::widgets::SelectComboItemByObjectString;
using filtering::widgets::SetComplainToMenu;
using filtering::widgets::ShowComplainToMenu;
using filtering::widgets::ShowComplainToMenuForCombo;
using filtering::widgets::ShowControlPage;
using filtering::widgets::SortListViewByColumn;
using filtering::widgets::UpdateKillAnywayCheckBox;
using filtering::widgets::UpdateRecipientsButton;

using platform::TBoxAnswer;

namespace {

// While the complain-to menu is up: runs the action on it, then closes it.
struct MenuAnswerer {
    // Polls instead of hooking the popup, because the call under test does not return until the
    // menu has closed; the timer ticks inside the menu's own event loop. The lambda captures this,
    // so the object has to stay where it was built.
    explicit MenuAnswerer(std::function<void(QMenu*)> act) : act(std::move(act)) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // With no popup open, or one that is no menu, the cast gives null and the tick is
            // skipped, so popups counts menus and not ticks.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            ++popups;
            // Inside the constructor a bare act would name the parameter, which is moved from and
            // not captured. Going through this also picks up an act that a test assigns later.
            this->act(menu);
            // Triggering an action from code does not close the menu. Without this the call under
            // test would keep waiting and the next tick would run act again.
            menu->close();
        });
        timer.start();
    }
    std::function<void(QMenu*)> act;
    // Declared after act and so destroyed before it: no tick can find act already gone.
    QTimer timer;
    int popups = 0;
};

// Gives the tests message-box hooks through the base class and a data folder in which filters can
// be stored. Controls that need no stored filters are tested without it further down.
class FilterDialogTest : public testsupport::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        CreateDataFolders();
    }

    // Stores the definition and gives its id.
    int32_t Store(const TGeneralFilterRecord& d) {
        TFiltersFile file;
        TFilterRecord r;
        r.Definition = d;
        // EXPECT and not ASSERT, since an ASSERT can't be used in a function that returns a value.
        // A failed store therefore goes on, and callers check the id themselves.
        EXPECT_TRUE(file.Append(r));
        // ConfirmFilterChange is handed no file object, so the record has to be written out before
        // the test calls it.
        EXPECT_TRUE(file.Flush());
        return file.FindEqual(r);
    }

};

TGeneralFilterRecord MakeFilter(uint8_t type, uint8_t condition, const std::string& value, uint8_t action = faSpam) {
    TGeneralFilterRecord d;
    // Clearing first gives the fields not set below a defined value. Two filters made here with
    // different words then differ in ConditionText1 alone, which the duplicate checks rely on.
    d.Clear();
    d.FilterType = type;
    d.ConditionType1 = condition;
    d.ConditionText1 = value;
    d.FilterActionType = action;
    return d;
}

TFilterRecord Record(const TGeneralFilterRecord& d) {
    TFilterRecord r;
    r.Definition = d;
    return r;
}

}  // namespace

// editing and position go in and out of ConfirmFilterChange: they say which stored record is being
// edited, and a Yes to the duplicate question changes both. The blocks build on the two filters
// stored first.
TEST_F(FilterDialogTest, ConfirmFilterChangeOnDuplicatesAndKillByForce) {
    auto spam = MakeFilter(ftSubject, ctContains, "viagra");
    auto other = MakeFilter(ftSubject, ctContains, "casino");
    int32_t spamId = Store(spam);
    int32_t otherId = Store(other);
    ASSERT_GE(spamId, 0);
    ASSERT_GE(otherId, 0);
    ASSERT_NE(spamId, otherId);
    // Returns the texts and empties the list, so the next check sees new boxes only. Checks that
    // read hooks().boxes directly must come before it.
    auto boxTexts = [this] {
        auto texts = hooks().BoxTexts();
        hooks().boxes.clear();
        return texts;
    };

    {   // An edited filter that still equals only itself passes without a question.
        bool editing = true;
        int32_t position = spamId;
        EXPECT_TRUE(ConfirmFilterChange(Record(spam), editing, position, nullptr));
        EXPECT_TRUE(boxTexts().empty());
    }
    {   // Editing it into a copy of another stored filter is refused with 1198.
        bool editing = true;
        int32_t position = spamId;
        EXPECT_FALSE(ConfirmFilterChange(Record(other), editing, position, nullptr));
        // Stops the test here if there is no box, as the lines below index boxes[0].
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
        EXPECT_EQ(hooks().boxes[0].caption, AppInfo.ProductName);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{platform::LoadStr(1198)});
    }
    {   // A new copy: question 1196; No refuses, Yes turns it into an edit.
        hooks().setNextAnswer(TBoxAnswer::No);
        bool editing = false;
        int32_t position = -1;
        EXPECT_FALSE(ConfirmFilterChange(Record(other), editing, position, nullptr));
        EXPECT_FALSE(editing);
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
        EXPECT_EQ(hooks().boxes[0].buttons, platform::TBoxButtons::YesNo);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{platform::LoadStr(1196)});
    }
    // These two outlive the first call on purpose. It sets them to true and otherId, so the
    // repeated call sees an edit of the very record it equals and has nothing to ask.
    bool editing = false;
    int32_t position = -1;
    hooks().setNextAnswer(TBoxAnswer::Yes);
    EXPECT_TRUE(ConfirmFilterChange(Record(other), editing, position, nullptr));
    EXPECT_TRUE(editing);
    EXPECT_EQ(position, otherId);
    EXPECT_EQ(boxTexts().size(), 1u);
    // A second OK passes without a question.
    EXPECT_TRUE(ConfirmFilterChange(Record(other), editing, position, nullptr));
    EXPECT_TRUE(boxTexts().empty());

    // Kill by force on a new filter asks 1370; No focuses the check box.
    auto killer = MakeFilter(ftSubject, ctContains, "lottery", faKill);
    // This filter is not stored yet, so no duplicate question mixes in and the one box expected is
    // 1370.
    killer.Flags |= ffKillByForce;
    QWidget window;
    auto* check = new QCheckBox(&window);
    auto* edit = new QLineEdit(&window);
    window.setLayout(new QVBoxLayout);
    window.layout()->addWidget(check);
    window.layout()->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus starts on the other field, so finding it on the check box later proves that it was
    // moved.
    edit->setFocus();
    {
        hooks().setNextAnswer(TBoxAnswer::No);
        bool e = false;
        int32_t p = -1;
        EXPECT_FALSE(ConfirmFilterChange(Record(killer), e, p, check));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{platform::LoadStr(1370)});
        // Lets a focus change that comes through the event loop take place before it is checked.
        QApplication::processEvents();
        EXPECT_EQ(window.focusWidget(), check);
    }
    {
        hooks().setNextAnswer(TBoxAnswer::Yes);
        bool e = false;
        int32_t p = -1;
        EXPECT_TRUE(ConfirmFilterChange(Record(killer), e, p, check));
        EXPECT_EQ(boxTexts().size(), 1u);
    }
    // Saving an edited filter whose stored copy already has kill by force asks nothing.
    int32_t killerId = Store(killer);
    {
        // position names the stored copy, which equals the record and has the flag already, so
        // neither the duplicate check nor 1370 has anything to ask.
        bool e = true;
        int32_t p = killerId;
        EXPECT_TRUE(ConfirmFilterChange(Record(killer), e, p, check));
        EXPECT_TRUE(boxTexts().empty());
    }
}

TEST_F(FilterDialogTest, ComplainToMenuPicksRecipientsAndSwallowsTheClosingClick) {
    QWidget window;
    QMenu* menu = CreateComplainToPopupMenu(&window);
    SetComplainToMenu(menu);
    // The tests reach the actions by index: 0 sender, 1 reply address, 2 abuse, 3 postmaster, 4
    // webmaster. A change of the menu's order breaks the expectations below.
    ASSERT_EQ(menu->actions().size(), 5);
    auto* button = new QPushButton("Complain to", &window);
    auto* other = new QPushButton("Other", &window);
    window.show();

    uint16_t complaint = cmpSender | cmpAbuse;
    uint16_t error = cmpPostmaster;
    std::vector<bool> shownChecks;
    {   // Action 4 edits the complaint mask: the checks show it; toggling
        // "postmaster" adds its bit.
        MenuAnswerer answer([&](QMenu* m) {
            // The checks are read before the trigger, which would already show postmaster as set.
            for (QAction* a : m->actions()) shownChecks.push_back(a->isChecked());
            m->actions()[3]->trigger();
        });
        ShowComplainToMenu(button, 4, complaint, error, ftSubject);
        EXPECT_EQ(answer.popups, 1);
    }
    EXPECT_EQ(shownChecks, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(complaint, cmpSender | cmpAbuse | cmpPostmaster);
    EXPECT_EQ(error, cmpPostmaster);
    EXPECT_FALSE(button->isDown());

    {   // At once again on the same button: no popup, only the release.
        // Has to follow the first popup without a pause, as the guard against a repeated popup
        // runs out with time. The empty action still closes a menu that does appear, so a failure
        // shows as a count of 1 and not as a hang.
        MenuAnswerer answer([](QMenu*) {});
        button->setDown(true);
        ShowComplainToMenu(button, 4, complaint, error, ftSubject);
        EXPECT_EQ(answer.popups, 0);
        EXPECT_FALSE(button->isDown());
        // Another button pops the menu up; action 5 edits the error mask.
        std::vector<bool> visible;
        // The same answerer gets a new action. Its count is still 0 from the suppressed popup, so
        // 1 below means this menu alone.
        answer.act = [&](QMenu* m) {
            for (QAction* a : m->actions()) visible.push_back(a->isVisible());
            m->actions()[4]->trigger();
        };
        ShowComplainToMenu(other, 5, complaint, error, 64);
        EXPECT_EQ(answer.popups, 1);
        EXPECT_EQ(error, cmpPostmaster | cmpWebmaster);
        EXPECT_EQ(complaint, cmpSender | cmpAbuse | cmpPostmaster);
        EXPECT_EQ(visible, (std::vector<bool>{false, true, true, true, true})) << "check 64 hides the sender";
    }

    // Through the action combo box.
    QComboBox combo;
    // The item data holds the action code, and it differs from the row: row 1 carries 4, so the
    // complaint mask is the one to change.
    combo.addItem("Kill", 3);
    combo.addItem("Kill after complaining", 4);
    combo.setCurrentIndex(1);
    for (int i = 0; i < 25; ++i) {  // let the repeat guard of the last popup run out
        QApplication::processEvents();
        QThread::msleep(10);
    }
    {
        MenuAnswerer answer([](QMenu* m) { m->actions()[1]->trigger(); });
        ShowComplainToMenuForCombo(button, &combo, complaint, error, ftSubject);
        EXPECT_EQ(answer.popups, 1);
        EXPECT_EQ(complaint, cmpSender | cmpReplyAddress | cmpAbuse | cmpPostmaster);
        // Uses the other button, so that the missing menu comes from the empty selection and not
        // from the guard on a repeated click. The count stays at the 1 of the call before.
        combo.setCurrentIndex(-1);
        ShowComplainToMenuForCombo(other, &combo, complaint, error, ftSubject);
        EXPECT_EQ(answer.popups, 1) << "no selection, no menu";
    }
    // The menu was made for the local window, so the setting is cleared before that window goes
    // out of scope.
    SetComplainToMenu(nullptr);
}

TEST(FilterDialogControls, ButtonsCheckBoxesCombosSortingAndPages) {
    QComboBox actions;
    // Row and item data are equal here, so the index in the table below is also the action code,
    // with -1 for no selection.
    for (int a = 0; a <= 5; ++a) actions.addItem(QString::number(a), a);
    QPushButton recipients;
    QCheckBox killAnyway;
    // caption is a string table id. The button is enabled for 4 and 5 and the check box from 3 on;
    // 5 alone changes the caption.
    struct Case {
        int index;
        bool buttonEnabled;
        int caption;
        bool checkEnabled;
    } cases[] = {{-1, false, 1194, false}, {0, false, 1194, false}, {2, false, 1194, false},
                 {3, false, 1194, true},   {4, true, 1194, true},   {5, true, 1195, true}};
    for (const auto& c : cases) {
        actions.setCurrentIndex(c.index);
        UpdateRecipientsButton(&recipients, &actions);
        UpdateKillAnywayCheckBox(&killAnyway, &actions);
        EXPECT_EQ(recipients.isEnabled(), c.buttonEnabled) << c.index;
        EXPECT_EQ(recipients.text().toStdString(), platform::LoadStr(c.caption)) << c.index;
        EXPECT_EQ(killAnyway.isEnabled(), c.checkEnabled) << c.index;
    }

    QComboBox programs;
    programs.addItem("Mail", QString("/usr/bin/Mail"));
    programs.addItem("mail", QString("/usr/bin/mail"));
    programs.addItem("none");
    // Starts on the item without data, so that a move to row 0 can be seen.
    programs.setCurrentIndex(2);
    SelectComboItemByObjectString(&programs, "/USR/BIN/MAIL");
    EXPECT_EQ(programs.currentIndex(), 0) << "the first match ignoring case";
    SelectComboItemByObjectString(&programs, "/opt/other");
    EXPECT_EQ(programs.currentIndex(), 0) << "no match keeps the selection";

    QStandardItemModel model;
    for (const char* name : {"b", "c", "a"}) model.appendRow({new QStandardItem(name), new QStandardItem(name)});
    QTreeView view;
    view.setModel(&model);
    view.setSortingEnabled(false);
    int sortColumn = 0;
    // One direction for each column, 0 ascending and 1 descending. Column 0 is already the sort
    // column, so its calls flip it 0 to 1 to 0, with c and then a on top. Column 1 becomes the
    // sort column with its stored 1, so c comes first.
    std::vector<int> directions{0, 1};
    SortListViewByColumn(&view, 0, sortColumn, directions);  // the sort column flips
    EXPECT_EQ(directions[0], 1);
    EXPECT_EQ(model.item(0)->text(), "c");
    SortListViewByColumn(&view, 0, sortColumn, directions);
    EXPECT_EQ(directions[0], 0);
    EXPECT_EQ(model.item(0)->text(), "a");
    SortListViewByColumn(&view, 1, sortColumn, directions);  // another column keeps its direction
    EXPECT_EQ(sortColumn, 1);
    EXPECT_EQ(directions[1], 1);
    EXPECT_EQ(model.item(0, 1)->text(), "c");

    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs.addTab(first, "General");
    tabs.addTab(second, "Advanced");
    // The field is a grandchild of the page, so the parents have to be climbed to find the tab.
    // The tab widget owns the pages and through them all that is created here.
    auto* group = new QWidget(second);
    auto* field = new QLineEdit(group);
    ShowControlPage(field);
    EXPECT_EQ(tabs.currentWidget(), second);
    // Goes back to the first page, or the next check would pass without any switch.
    tabs.setCurrentIndex(0);
    ShowControlPage(new QLineEdit(new QWidget(new QWidget(second))));
    EXPECT_EQ(tabs.currentWidget(), second) << "also when it lies deeper in the page";
    // Passes if it returns: a null control has no page to show.
    ShowControlPage(nullptr);
}
