#pragma once
// The main window's account tree and folder view: the tree built from the
// accounts file, the nodes' texts from the counters, the selected node and
// what it shows (the folder view of an account node, else the message list
// of a folder or view), and the shown node's counts in the status bar. The
// window keeps the widgets and the handlers.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QModelIndex>

class QLabel;
class QTabWidget;
class QTimer;
class QTreeView;
class QWidget;

namespace records {
class TAccountsFile;
class TAccountRecord;
}  // namespace records

namespace app {

namespace models {
class TAccountInfo;
class TAccountTreeModel;
class TFolderViewModel;
}  // namespace models

class TMessageListPresenter;

class TAccountTreePresenter {
public:
    // The controls the tree and what its nodes show.
    struct TControls {
        QTreeView* tree = nullptr;
        models::TAccountTreeModel* model = nullptr;
        QTreeView* folderView = nullptr;
        models::TFolderViewModel* folderModel = nullptr;
        QTreeView* messageView = nullptr;
        QWidget* preview = nullptr;
        // The status bar's panel of the shown node's counts.
        QLabel* countsPanel = nullptr;
        // The check-status pane's pages: the shown account's log comes to the front.
        QTabWidget* logPages = nullptr;
        // The timer that marks a shown message read.
        QTimer* readTimer = nullptr;
    };
    // What the tree asks of the window.
    struct THooks {
        // The account's entry (nullptr when it is not in the window).
        std::function<models::TAccountInfo*(int32_t id)> accountInfo;
        // The accounts in the window, All Accounts aside.
        std::function<std::vector<int32_t>()> accountIds;
        // The shown view's message and unread counts.
        std::function<std::pair<int32_t, int32_t>()> viewCounts;
        // Before the tree is built: no accounts but All Accounts' entry.
        std::function<void()> resetAccounts;
        // An active account of the accounts file enters the window (its
        // entry; the tree adds its nodes).
        std::function<void(const records::TAccountRecord& record)> addAccount;
        std::function<void()> updatePreview;
        std::function<void()> updateToolbar;
    };

    TAccountTreePresenter(TControls controls, TMessageListPresenter& list, THooks hooks);
    TAccountTreePresenter(const TAccountTreePresenter&) = delete;
    TAccountTreePresenter& operator=(const TAccountTreePresenter&) = delete;

    // --- Building ---
    // All Accounts and every active account of the file, expanded.
    void BuildAccountTree(records::TAccountsFile& accounts);
    // The All Accounts nodes; returns its account node.
    QModelIndex AddAllAccountsNode();
    // The twelve nodes of an account, appended at the end of the tree.
    QModelIndex AddAccountNodes(int32_t id, const std::string& caption);
    // Removes the nodes unless keepNodes (the shut-down keeps them).
    void ClearAccountTree(bool keepNodes = false);

    // --- Texts from the counters ---
    void BuildNodeTexts(records::TAccountsFile& accounts);
    void RefreshTreeTexts();
    void RefreshAccountNodes(const std::vector<int32_t>& ids);
    void RefreshAccountNode(int32_t id);
    void RefreshAllAccountsNode();

    // --- Nodes and the selection ---
    // Flat index of the account's node (searched from 12 in steps of 12); -1 when none.
    int FindAccountNodeIndex(int32_t id) const;
    QModelIndex NodeAtIndex(int index) const;
    // Selects the node at the flat index (pre-order); an index that names
    // no node selects node 1.
    void SelectNodeByIndex(int index);
    int SelectedNodeIndex() const;
    int32_t GetSelectedAccountId() const;
    // -1 for an account node; 255 when no node is selected.
    int GetSelectedFolderKind() const;

    // --- What the selected node shows ---
    void ShowSelectedNode(records::TAccountsFile& accounts);
    void ShowSelectedNodeWithFile();
    void ClearFolderView();
    void FillFolderView(int32_t id);
    // One folder's row of the shown account (0 inbox, 1 deleted, 2 killed).
    void RefreshFolderView(int status);
    // The shown folder's or view's message and unread counts.
    void ShowMessageCounts();

private:
    TControls c_;
    TMessageListPresenter& list_;
    THooks hooks_;
};

}  // namespace app
