#pragma once
// Draws the account tree's nodes with the picture and the bold face their
// model's roles name (TAccountTreeModel::rlNodePicture, rlNodeBold).
#include <QStyledItemDelegate>

namespace app {

class TAccountTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace app
