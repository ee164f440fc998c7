/*
 * Calls the widget helpers on real Qt widgets and models and reads the outcome back from the
 * widgets: column widths, check states, current rows, texts and scroll positions. No window is
 * shown, so the tests resize the widgets themselves where the result depends on their size. Qt
 * needs a QApplication to exist before the first widget is made.
 */
#include "records/widgets/ControlProcs.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

using records::widgets::AddMemoLine;
using records::widgets::AnyCheckListBoxItemChecked;
using records::widgets::AnyListItemChecked;
using records::widgets::FitListViewColumn;
using records::widgets::ScrollWindowToBottom;
using records::widgets::ScrollWindowToTop;
using records::widgets::SelectComboItemByObject;
using records::widgets::SelectListItem;
using records::widgets::SendTextMessage;

TEST(ControlProcs, ListViewsAndCheckLists) {
    QStandardItemModel model;
    model.setColumnCount(2);
    QTreeView view;
    view.setModel(&model);
    view.resize(300, 200);
    // Starts the column at zero, so the width found afterwards comes from the fitting and not from
    // Qt's default.
    view.setColumnWidth(0, 0);
    FitListViewColumn(&view);
    EXPECT_GT(view.columnWidth(0), 50) << "an empty view's column fills it";

    for (int i = 0; i < 3; ++i) {
        auto* item = new QStandardItem(QString("row %1").arg(i));
        item->setCheckable(true);
        model.appendRow({item, new QStandardItem("x")});
    }
    EXPECT_FALSE(AnyListItemChecked(&model));
    // Only the last of the three rows is checked, so looking at the first rows alone would miss
    // it.
    model.item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(AnyListItemChecked(&model));

    // 400 letters are far wider than the 300 pixel view. Filling the view would cut the text off,
    // so the column has to take the width of its contents.
    model.appendRow(new QStandardItem(QString(400, 'w')));
    FitListViewColumn(&view);
    EXPECT_GT(view.columnWidth(0), view.viewport()->width()) << "wide text: sized to contents";

    SelectListItem(&view, model.index(1, 0), false);
    EXPECT_EQ(view.currentIndex().row(), 1);

    QListWidget list;
    list.addItem("a");
    // A new list item has no check state; setting one gives it a check box, here an empty one.
    list.item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(AnyCheckListBoxItemChecked(&list));
    list.item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(AnyCheckListBoxItemChecked(&list));
}

TEST(ControlProcs, CombosTextsAndScrolling) {
    QComboBox combo;
    combo.addItem("one", 1);
    combo.addItem("two", 2);
    // The number is the data stored with the item, not its position: 2 belongs to "two" at index
    // 1.
    SelectComboItemByObject(&combo, 2);
    EXPECT_EQ(combo.currentIndex(), 1);
    SelectComboItemByObject(&combo, 9);
    EXPECT_EQ(combo.currentIndex(), 1) << "no match keeps the selection";

    QLineEdit edit;
    int changes = 0;
    // Connected before the text is set, so a textChanged signal would be counted. SendTextMessage
    // has to change the text without waking such listeners.
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changes; });
    SendTextMessage(&edit, "set");
    EXPECT_EQ(edit.text(), "set");
    EXPECT_EQ(changes, 0);

    QPlainTextEdit memo;
    // Far too low for 100 lines, so the scroll bar has a range and top and bottom are different
    // positions.
    memo.resize(200, 60);
    for (int i = 0; i < 100; ++i) AddMemoLine(&memo, QString("line %1").arg(i));
    // A new document already has one empty block. 100 lines giving 100 blocks shows that the first
    // line fills it and no empty line is left over.
    EXPECT_EQ(memo.document()->blockCount(), 100);
    ScrollWindowToBottom(&memo);
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
    ScrollWindowToTop(&memo);
    EXPECT_EQ(memo.verticalScrollBar()->value(), 0);
}

