/*
 * Keeps the account tree as heap nodes and serves it to Qt's views. One fixed table shapes every
 * account's branch, so a flat index splits into the account's row and a position inside its
 * branch. Model indexes carry the raw node pointer, from which children, parent and data are read
 * directly, while a node's row is found by scanning its siblings. After a node is made, its shown
 * text, bold flag and picture change only through SetCounts, which signals just the nodes that
 * differ.
 */
#include "app/models/AccountTreeModel.h"

#include <functional>

#include "app/AppTexts.h"
#include "app/models/FolderKinds.h"
#include "platform/StringTable.h"

using filtering::TFolderCounts;

namespace app::models {

using namespace folders;

// Children owns the nodes below; Parent is a plain back pointer, null for an account node. Each
// node is allocated on its own, so the address held in model indexes stays the same when a vector
// grows or shifts.
struct TAccountTreeModel::TNode {
    int32_t AccountId = -1;
    int FolderKind = fkAccount;
    QString Caption;
    QString Text;
    bool Bold = false;
    int Picture = -1;
    TNode* Parent = nullptr;
    std::vector<std::unique_ptr<TNode>> Children;
};

namespace {
// A parent must stand before its children in the table, because AddAccount looks up the already
// built parent by this number.
struct TNodeDefinition {
    int parent;           // the node's parent among the twelve; -1 the top level
    int caption;  // its text's number; 0: the account's name
    int folderKind;
};

// The nodes of one account, in tree order.
constexpr TNodeDefinition kAccountNodes[TAccountTreeModel::NodesPerAccount] = {
    {-1, 0, fkAccount},
    {0, sFolderInbox, fkInbox},
    {1, sFolderRecentMails, fkInboxRecent},
    {1, sFolderUnreadMails, fkInboxUnread},
    {1, sFolderMailsFromFriends, fkFriends},
    {1, sFolderSpams, fkSpams},
    {1, sFolderPossibleSpams, fkPossibleSpams},
    {1, sFolderSpamsAndPossibleSpams, fkSpamsAndPossibleSpams},
    {0, sFolderKilledMails, fkKilled},
    {8, sFolderRecentMails, fkKilledRecent},
    {8, sFolderUnreadMails, fkKilledUnread},
    {0, sFolderDeletedMails, fkDeleted},
};

// The caption with the count directly behind it when the count is above 0: Inbox(5).
QString CaptionWithCount(const QString& caption, int32_t count) {
    return count > 0 ? caption + "(" + QString::number(count) + ")" : caption;
}
}  // namespace

TAccountTreeModel::TAccountTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
TAccountTreeModel::~TAccountTreeModel() = default;

// The whole branch is built before the model is told, so a view learns of one new top-level row
// that already has its children, and no insert signals are needed for the nodes below it.
QModelIndex TAccountTreeModel::AddAccount(int32_t id, const QString& caption) {
    auto account = std::make_unique<TNode>();
    TNode* nodes[NodesPerAccount] = {};
    // Each node is remembered by its table position: entry 9, Recent under Killed mails, names
    // parent 8 and so is hung below nodes[8].
    for (int n = 0; n < NodesPerAccount; ++n) {
        const TNodeDefinition& definition = kAccountNodes[n];
        TNode* node = n == 0 ? account.get() : nullptr;
        if (n > 0) {
            auto child = std::make_unique<TNode>();
            node = child.get();
            child->Parent = nodes[definition.parent];
            nodes[definition.parent]->Children.push_back(std::move(child));
        }
        node->AccountId = id;
        node->FolderKind = definition.folderKind;
        node->Caption = definition.caption ? platform::LoadQStr(definition.caption) : caption;
        node->Text = node->Caption;
        nodes[n] = node;
    }
    // Taken before the push, when the size is still the row the new account will get.
    const int row = static_cast<int>(accounts_.size());
    beginInsertRows({}, row, row);
    accounts_.push_back(std::move(account));
    endInsertRows();
    return index(row, 0);
}

void TAccountTreeModel::RemoveAccount(int32_t id) {
    const int row = AccountRow(id);
    if (row < 0) return;
    // The node is destroyed between the two calls, as Qt requires, so that views and persistent
    // indexes let go of the row and everything below it.
    beginRemoveRows({}, row, row);
    accounts_.erase(accounts_.begin() + row);
    endRemoveRows();
}

void TAccountTreeModel::Clear() {
    beginResetModel();
    accounts_.clear();
    endResetModel();
}

void TAccountTreeModel::SetAccountCaption(int32_t id, const QString& caption) {
    const int row = AccountRow(id);
    if (row < 0) return;
    accounts_[static_cast<size_t>(row)]->Caption = caption;
    const QModelIndex node = index(row, 0);
    // The shown text is still the old one, but the plain caption is handed out by the
    // rlNodeCaption role, so its readers must be told.
    emit dataChanged(node, node);
}

void TAccountTreeModel::SetLook(TNode& node, const QString& text, bool bold, int picture) {
    // Counts may arrive often with the same values; a node whose look stays the same sends no
    // signal.
    if (node.Text == text && node.Bold == bold && node.Picture == picture) return;
    node.Text = text;
    node.Bold = bold;
    node.Picture = picture;
    const QModelIndex changed = IndexOf(&node);
    emit dataChanged(changed, changed);
}

void TAccountTreeModel::SetCounts(int32_t id, const TFolderCounts& total, const TFolderCounts& unread) {
    const int row = AccountRow(id);
    if (row < 0) return;
    TNode& account = *accounts_[static_cast<size_t>(row)];
    // The account node stands for its inbox: with unread[0] at 5 its caption gets "(5)" behind it,
    // in bold with picture 1; at 0 it is the bare caption with picture 0.
    SetLook(account, CaptionWithCount(account.Caption, unread[0]), unread[0] > 0, unread[0] > 0 ? 1 : 0);
    for (const auto& folder : account.Children) {
        const int kind = folder->FolderKind;
        // The folder kind doubles as the index into both counters, so this range keeps other kinds
        // from reading outside them.
        if (kind >= fkInbox && kind <= fkKilled) {
            const int32_t folderUnread = unread[static_cast<size_t>(kind)];
            // Inbox chooses its picture by unread messages, the other folders by all their
            // messages: a Killed folder with 3 read messages takes picture 5 but stays without
            // count and bold.
            const int picture = kind == fkInbox ? (folderUnread > 0 ? 3 : 2)
                                                : (total[static_cast<size_t>(kind)] > 0 ? 5 : 4);
            SetLook(*folder, CaptionWithCount(folder->Caption, folderUnread), folderUnread > 0, picture);
        }
        // The counters hold nothing per view, so a view keeps its bare caption; this call matters
        // the first time, when it replaces the picture -1.
        for (const auto& view : folder->Children) SetLook(*view, view->Caption, false, 6);
    }
}

// A linear scan; should two rows carry the same id, the first one is returned.
int TAccountTreeModel::AccountRow(int32_t id) const {
    for (size_t row = 0; row < accounts_.size(); ++row)
        if (accounts_[row]->AccountId == id) return static_cast<int>(row);
    return -1;
}

// Flat index 20 gives row 20 / 12 = 1 and position 20 % 12 = 8, the Killed mails node of the
// second branch.
QModelIndex TAccountTreeModel::NodeAt(int flat) const {
    if (flat < 0) return {};
    const size_t row = static_cast<size_t>(flat / NodesPerAccount);
    if (row >= accounts_.size()) return {};
    // Pre-order inside the account's branch.
    int left = flat % NodesPerAccount;
    const TNode* found = nullptr;
    // Visits a node before its children and counts left down at each; the node met at 0 is the
    // answer, after which the remaining calls return at once.
    std::function<void(const TNode*)> walk = [&](const TNode* node) {
        if (found) return;
        if (left-- == 0) {
            found = node;
            return;
        }
        for (const auto& child : node->Children) walk(child.get());
    };
    walk(accounts_[row].get());
    return found ? IndexOf(found) : QModelIndex();
}

// Tries every flat index with a walk for each, which is fine for a small tree but not for use per
// row and repaint. An index of another model is turned away first.
int TAccountTreeModel::FlatIndexOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    for (int flat = 0; flat < NodeCount(); ++flat)
        if (NodeAt(flat) == index) return flat;
    return -1;
}

int TAccountTreeModel::NodeCount() const { return static_cast<int>(accounts_.size()) * NodesPerAccount; }

// Account nodes have no parent node; their siblings are the top-level list itself.
const std::vector<std::unique_ptr<TAccountTreeModel::TNode>>& TAccountTreeModel::Siblings(const TNode* node) const {
    return node->Parent ? node->Parent->Children : accounts_;
}

int TAccountTreeModel::RowOf(const TNode* node) const {
    const auto& siblings = Siblings(node);
    for (size_t row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == node) return static_cast<int>(row);
    return -1;
}

// Built from the same row, column 0 and node pointer as in index(), so two indexes of one node
// compare equal whichever way they were made. FlatIndexOf relies on this.
QModelIndex TAccountTreeModel::IndexOf(const TNode* node) const {
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TNode*>(node));
}

QModelIndex TAccountTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // A row or column outside the tree gives an invalid index, here and below, instead of a read
    // past the vector.
    if (column != 0 || row < 0) return {};
    const auto& children =
        parent.isValid() ? static_cast<const TNode*>(parent.internalPointer())->Children : accounts_;
    if (row >= static_cast<int>(children.size())) return {};
    return createIndex(row, 0, children[static_cast<size_t>(row)].get());
}

QModelIndex TAccountTreeModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    const TNode* node = static_cast<const TNode*>(index.internalPointer());
    return node->Parent ? IndexOf(node->Parent) : QModelIndex();
}

int TAccountTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0) return 0;
    return static_cast<int>(parent.isValid() ? static_cast<const TNode*>(parent.internalPointer())->Children.size()
                                             : accounts_.size());
}

int TAccountTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TAccountTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TNode& node = *static_cast<const TNode*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        return node.Text;
    case rlNodeCaption:
        return node.Caption;
    case rlNodeAccountId:
        return node.AccountId;
    case rlNodeFolderKind:
        return node.FolderKind;
    case rlNodePicture:
        // Before the first counts the picture is -1, handed out as an empty value so that the view
        // can tell it from picture 0.
        return node.Picture < 0 ? QVariant() : QVariant(node.Picture);
    case rlNodeBold:
        return node.Bold;
    default:
        return {};
    }
}

Qt::ItemFlags TAccountTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int TAccountTreeModel::AccountNodeIndex(int32_t id) const {
    const int row = id == -1 ? -1 : AccountRow(id);
    // Row 0 is All Accounts' place and counts as no account, like a missing id; an account in row
    // 2 gives 12 * 2 = 24.
    return row < 1 ? -1 : NodesPerAccount * row;
}

QModelIndex TAccountTreeModel::NodeToSelect(int flat) const {
    return NodeAt(flat < 0 || flat >= NodeCount() ? 1 : flat);
}

}  // namespace app::models
