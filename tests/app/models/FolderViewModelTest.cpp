// The folder view's model without a window: its rows and columns, the counts
// by role, a change of one folder's counts and clearing, with the signals a
// view goes by.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/models/FolderKinds.h"
#include "app/models/FolderViewModel.h"

using app::models::TFolderViewModel;

using filtering::TFolderCounts;

namespace {
std::vector<std::vector<QString>> Rows(const QAbstractItemModel& model) {
    std::vector<std::vector<QString>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        auto& cells = rows.emplace_back();
        for (int column = 0; column < model.columnCount(); ++column)
            cells.push_back(model.index(row, column).data().toString());
    }
    return rows;
}
}  // namespace

TEST(FolderViewModelTest, ShowsTheThreeFoldersWithTheirCounts) {
    TFolderViewModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Folder");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Total");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    model.Show(std::nullopt, std::nullopt);
    EXPECT_EQ(Rows(model), (std::vector<std::vector<QString>>{
                               {"Inbox", "", ""}, {"Killed mails", "", ""}, {"Deleted mails", "", ""}}));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Show(TFolderCounts{5, 1, 2}, TFolderCounts{3, 1, 1});
    EXPECT_EQ(Rows(model), (std::vector<std::vector<QString>>{
                               {"Inbox", "3", "5"}, {"Killed mails", "1", "2"}, {"Deleted mails", "1", "1"}}));
    // Rows out and in, never a reset (the view keeps its column widths).
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.index(1, 0).data(Qt::UserRole).toInt(), 2);
    EXPECT_EQ(model.index(2, 0).data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST(FolderViewModelTest, OneFoldersCountsChangeAndClearingEmptiesIt) {
    TFolderViewModel model;
    model.SetCounts(1, 9, 9);  // nothing shown: nothing to change
    EXPECT_EQ(model.rowCount(), 0);
    model.Show(TFolderCounts{5, 1, 2}, TFolderCounts{3, 1, 1});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetCounts(1, 0, 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(Rows(model)[2], (std::vector<QString>{"Deleted mails", "0", "0"}));
    EXPECT_EQ(Rows(model)[0], (std::vector<QString>{"Inbox", "3", "5"}));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FolderViewModelTest, TheCountsANodeShows) {
    using namespace app::models::folders;
    const TFolderCounts total{5, 7, 9}, unread{1, 2, 3};
    struct Case {
        int kind;
        std::pair<int32_t, int32_t> shown;
    };
    for (const Case& c : std::vector<Case>{{fkAccount, {5, 1}},
                                           {fkInbox, {5, 1}},
                                           {fkDeleted, {7, 2}},
                                           {fkKilled, {9, 3}},
                                           {fkInboxRecent, {40, 4}},
                                           {fkKilledUnread, {40, 4}},
                                           {255, {0, 0}}})
        EXPECT_EQ(app::models::ShownCounts(c.kind, &total, &unread, 40, 4), c.shown) << c.kind;
    // An account no longer in the window shows nothing, a view its rows.
    EXPECT_EQ(app::models::ShownCounts(fkInbox, nullptr, nullptr, 40, 4), std::make_pair(0, 0));
    EXPECT_EQ(app::models::ShownCounts(fkSpams, nullptr, nullptr, 40, 4), std::make_pair(40, 4));
}

// A counter below zero (a stale counter in a file, taken down by what the
// program did since) is shown as 0, in the folder view as in the status bar.
TEST(FolderViewModelTest, NoCountIsShownBelowZero) {
    using namespace app::models::folders;
    TFolderViewModel model;
    model.Show(TFolderCounts{0, -2, 4}, TFolderCounts{-1, -2, 1});
    EXPECT_EQ(Rows(model), (std::vector<std::vector<QString>>{
                               {"Inbox", "0", "0"}, {"Killed mails", "1", "4"}, {"Deleted mails", "0", "0"}}));
    model.SetCounts(2, -3, -1);
    EXPECT_EQ(Rows(model)[1], (std::vector<QString>{"Killed mails", "0", "0"}));
    const TFolderCounts total{0, 1, 2}, unread{-1, 0, 0};
    EXPECT_EQ(app::models::ShownCounts(fkInbox, &total, &unread, 0, 0), std::make_pair(0, 0));
    EXPECT_EQ(app::models::ShownCounts(fkSpams, &total, &unread, 3, -1), std::make_pair(3, 0));
}
