#pragma once
// Accounts and inbox contents for the main-window tests, written with the
// record classes before the window starts (or while it runs).
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include "app/MainForm.h"

#include "filtering/InboxFile.h"
#include "filtering/MessageRecord.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/SharedProcs.h"
#include "TestAccounts.h"

namespace testsupport {

inline void SetActive(int32_t id, bool active) {
    records::TAccountsFile accounts;
    EXPECT_TRUE(accounts.SetAccountActive(active, id));
}

// A small message of that status, its subject its UIDL.
inline filtering::TMessageRecord MakeMessage(const std::string& uidl, uint8_t status, bool read = false) {
    filtering::TMessageRecord record;
    record.SetUidl(uidl);
    record.SetStatus(status);
    record.read = read;
    record.SetHeaderText("Subject: " + uidl);
    record.AddPart({0, 0, "", "body of " + uidl});
    return record;
}

// Appends a message of that status to the account's inbox.
inline void AddMessage(int32_t id, const std::string& uidl, uint8_t status, bool read = false) {
    filtering::TInboxFile inbox(id);
    filtering::TMessageRecord record = MakeMessage(uidl, status, read);
    ASSERT_TRUE(inbox.Append(record));
}

// Appends the records (their Id becomes their position) and adds them to
// the inbox header's counters; returns their positions.
inline std::vector<int32_t> AppendCounted(int32_t id, std::vector<filtering::TMessageRecord>& records) {
    std::vector<int32_t> positions;
    filtering::TInboxFile inbox(id);
    filtering::TFolderCounts totals{}, unread{};
    inbox.ReadCounters(totals, unread);
    for (filtering::TMessageRecord& r : records) {
        EXPECT_TRUE(inbox.Append(r));
        positions.push_back(static_cast<int32_t>(r.Id));
        ++totals[r.GetStatus()];
        if (!r.read) ++unread[r.GetStatus()];
    }
    EXPECT_TRUE(inbox.WriteCounters(totals, unread));
    EXPECT_TRUE(inbox.Flush());
    return positions;
}

inline void WriteCounters(int32_t id, const filtering::TFolderCounts& totals, const filtering::TFolderCounts& unread) {
    filtering::TInboxFile inbox(id);
    ASSERT_TRUE(inbox.WriteCounters(totals, unread));
    ASSERT_TRUE(inbox.Flush());
}

inline void ReadCounters(int32_t id, filtering::TFolderCounts& totals, filtering::TFolderCounts& unread) {
    filtering::TInboxFile inbox(id);
    inbox.ReadCounters(totals, unread);
}

// The account tree's node at the flat index (pre-order), read from the
// tree view's model; invalid past the end.
inline QModelIndex TreeNode(const app::TfrmMain& window, int flat) {
    const QAbstractItemModel* model = window.findChild<QTreeView*>("tvwAccountView")->model();
    std::vector<QModelIndex> nodes;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex node = model->index(r, 0, parent);
            nodes.push_back(node);
            walk(node);
        }
    };
    walk({});
    return flat >= 0 && flat < static_cast<int>(nodes.size()) ? nodes[static_cast<size_t>(flat)] : QModelIndex();
}

// Selects that node as a click does and lets the window show it.
inline void SelectTreeNode(app::TfrmMain& window, int flat) {
    window.findChild<QTreeView*>("tvwAccountView")->setCurrentIndex(TreeNode(window, flat));
    QApplication::processEvents();
}

}  // namespace testsupport
