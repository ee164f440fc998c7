// The account tree's model without a window: each account's twelve nodes in
// tree order with their kinds, flat indexes, texts, bold and pictures from
// the counters, renaming, removing and clearing - checked throughout by Qt's
// model tester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/models/AccountTreeModel.h"

using app::models::TAccountTreeModel;

namespace {
using TRole = TAccountTreeModel::TNodeRole;

// What a view would show for a node, gathered into one value. The defaulted comparison lets one
// EXPECT_EQ check text, bold and picture together.
struct TLook {
    QString text;
    bool bold;
    int picture;
    bool operator==(const TLook&) const = default;
};

TLook LookOf(const QModelIndex& node) {
    // An invalid picture variant becomes -1, because toInt() on it would give 0, and 0 is a
    // picture the model really uses: Work has it below once its Inbox has no unread messages.
    return {node.data().toString(), node.data(TRole::rlNodeBold).toBool(),
            node.data(TRole::rlNodePicture).isValid() ? node.data(TRole::rlNodePicture).toInt() : -1};
}

class AccountTreeModelTest : public testing::Test {
protected:
    TAccountTreeModel model;
    // Declared after the model, so it is built on a living model and destroyed before it. In Fatal
    // mode the first breach of the item model's rules aborts the run, even where no expectation
    // looks.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};
}  // namespace

TEST_F(AccountTreeModelTest, EachAccountHasTwelveNodesInTreeOrder) {
    model.AddAccount(-1, "All Accounts");
    const QModelIndex work = model.AddAccount(7, "Work");
    model.AddAccount(9, "Home");
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.NodeCount(), 36);
    EXPECT_EQ(work, model.index(1, 0));
    EXPECT_EQ(model.AccountRow(9), 2);
    EXPECT_EQ(model.AccountRow(5), -1);

    // Caption, folder kind and depth, where depth counts the ancestors and the account itself has
    // 0. "Recent mails" and "Unread mails" occur under both Inbox and Killed mails, so only the
    // kind tells them apart: 3 and 8 against 9 and 10.
    const std::vector<std::tuple<QString, int, int>> expected = {
        {"Work", -1, 0},          {"Inbox", 0, 1},           {"Recent mails", 3, 2},  {"Unread mails", 8, 2},
        {"Mails from friends", 7, 2}, {"Spams", 4, 2},       {"Possible spams", 5, 2},
        {"Spams&Possible spams", 6, 2}, {"Killed mails", 2, 1}, {"Recent mails", 9, 2},
        {"Unread mails", 10, 2},  {"Deleted mails", 1, 1}};
    // All Accounts takes the flat indexes 0 to 11, so Work's nodes are 12 to 23 and Home begins at
    // 24.
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        const QModelIndex node = model.NodeAt(12 + n);
        ASSERT_TRUE(node.isValid());
        const auto& [caption, kind, depth] = expected[static_cast<size_t>(n)];
        EXPECT_EQ(node.data(TRole::rlNodeCaption).toString(), caption);
        EXPECT_EQ(node.data().toString(), caption);
        EXPECT_EQ(node.data(TRole::rlNodeFolderKind).toInt(), kind);
        EXPECT_EQ(node.data(TRole::rlNodeAccountId).toInt(), 7);
        int levels = 0;
        for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) ++levels;
        EXPECT_EQ(levels, depth);
        EXPECT_EQ(model.FlatIndexOf(node), 12 + n);
        // No picture before the first counts.
        EXPECT_FALSE(node.data(TRole::rlNodePicture).isValid());
    }
    EXPECT_EQ(model.NodeAt(24).data().toString(), "Home");
    EXPECT_FALSE(model.NodeAt(36).isValid());
    EXPECT_FALSE(model.NodeAt(-1).isValid());
    EXPECT_EQ(model.FlatIndexOf({}), -1);
    EXPECT_FALSE(model.flags(work).testFlag(Qt::ItemIsEditable));
}

TEST_F(AccountTreeModelTest, CountsGiveTextsBoldAndPictures) {
    model.AddAccount(-1, "All Accounts");
    model.AddAccount(7, "Work");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Totals come first, unread second, both in the order Inbox, deleted, killed, as the texts
    // below show. Work gets "(3)" from the Inbox's unread messages; the unread deleted message is
    // left out of it.
    model.SetCounts(7, {5, 1, 2}, {3, 1, 0});
    EXPECT_EQ(LookOf(model.NodeAt(12)), (TLook{"Work(3)", true, 1}));
    EXPECT_EQ(LookOf(model.NodeAt(13)), (TLook{"Inbox(3)", true, 3}));
    EXPECT_EQ(LookOf(model.NodeAt(14)), (TLook{"Recent mails", false, 6}));
    EXPECT_EQ(LookOf(model.NodeAt(20)), (TLook{"Killed mails", false, 5}));
    EXPECT_EQ(LookOf(model.NodeAt(21)), (TLook{"Recent mails", false, 6}));
    EXPECT_EQ(LookOf(model.NodeAt(23)), (TLook{"Deleted mails(1)", true, 5}));
    // One signal for each of Work's nodes: even a node whose text stays the same goes from no
    // picture to its first one.
    EXPECT_EQ(changed.size(), 12);
    // The same counts change nothing; fewer change only what differs.
    model.SetCounts(7, {5, 1, 2}, {3, 1, 0});
    EXPECT_EQ(changed.size(), 12);
    model.SetCounts(7, {0, 1, 0}, {0, 1, 0});
    // 12 + 3: the account, Inbox and Killed mails get other pictures (1 to 0, 3 to 2, 5 to 4).
    // Deleted mails keeps its total of 1 and unread of 1, so it sends nothing.
    EXPECT_EQ(changed.size(), 15);
    EXPECT_EQ(LookOf(model.NodeAt(12)), (TLook{"Work", false, 0}));
    EXPECT_EQ(LookOf(model.NodeAt(13)), (TLook{"Inbox", false, 2}));
    EXPECT_EQ(LookOf(model.NodeAt(20)), (TLook{"Killed mails", false, 4}));
    // All Accounts is untouched, and an unknown account changes nothing.
    EXPECT_EQ(LookOf(model.NodeAt(0)), (TLook{"All Accounts", false, -1}));
    model.SetCounts(99, {1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(changed.size(), 15);
}

TEST_F(AccountTreeModelTest, RenamingRemovingAndClearing) {
    model.AddAccount(-1, "All Accounts");
    model.AddAccount(7, "Work");
    model.AddAccount(9, "Home");
    model.SetCounts(7, {4, 0, 0}, {2, 0, 0});
    model.SetAccountCaption(7, "Job");
    EXPECT_EQ(model.NodeAt(12).data(TRole::rlNodeCaption).toString(), "Job");
    // The same counts again after the rename: the text must now be built from the new caption,
    // "Job" with the 2 unread messages.
    model.SetCounts(7, {4, 0, 0}, {2, 0, 0});
    EXPECT_EQ(model.NodeAt(12).data().toString(), "Job(2)");

    model.RemoveAccount(7);
    EXPECT_EQ(model.rowCount(), 2);
    // Home moved up from 24 to 12. A flat index is a position and does not survive a removal,
    // while the account id does.
    EXPECT_EQ(model.NodeAt(12).data().toString(), "Home");
    EXPECT_EQ(model.AccountRow(7), -1);
    model.RemoveAccount(7);  // gone already
    EXPECT_EQ(model.rowCount(), 2);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Clear();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.NodeCount(), 0);
}

TEST_F(AccountTreeModelTest, AccountNodesAndTheNodeASelectionTakes) {
    EXPECT_FALSE(model.NodeToSelect(0).isValid()) << "no nodes";
    model.AddAccount(-1, "All Accounts");
    model.AddAccount(7, "Work");
    model.AddAccount(9, "Home");
    EXPECT_EQ(model.AccountNodeIndex(7), 12);
    EXPECT_EQ(model.AccountNodeIndex(9), 24);
    EXPECT_EQ(model.AccountNodeIndex(-1), -1) << "All Accounts is no account";
    EXPECT_EQ(model.AccountNodeIndex(8), -1);
    // A stored index out of the tree (an account gone since) takes All
    // Accounts' Inbox.
    for (auto [flat, taken] : std::vector<std::pair<int, int>>{{0, 0}, {13, 13}, {35, 35}, {36, 1}, {-1, 1}, {500, 1}})
        EXPECT_EQ(model.FlatIndexOf(model.NodeToSelect(flat)), taken) << flat;
    // Work's twelve nodes go, so an index taken for Home before this call (24) would now lie past
    // the end of the tree.
    model.RemoveAccount(7);
    EXPECT_EQ(model.AccountNodeIndex(9), 12);
}
