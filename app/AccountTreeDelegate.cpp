/*
 * Gives the tree's nodes their icon and bold face while the base delegate does the painting. The
 * model's roles name a picture by number, which becomes an icon resolved at first use and then
 * shared by all delegates of the program.
 */
#include "app/AccountTreeDelegate.h"

#include <array>

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "app/models/AccountTreeModel.h"

using app::models::TAccountTreeModel;

namespace app {

namespace {
// The tree's pictures: 0 account, 1 account with unread inbox messages,
// 2 Inbox, 3 Inbox with unread messages, 4 Deleted or Killed folder empty,
// 5 with messages, 6 a view.
QIcon TreePicture(int index) {
    struct Source {
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Source sources[] = {
        {"folder", QStyle::SP_DirIcon},
        {"folder-open", QStyle::SP_DirOpenIcon},
        {"mail-folder-inbox", QStyle::SP_FileDialogListView},
        {"mail-unread", QStyle::SP_FileDialogInfoView},
        {"user-trash", QStyle::SP_TrashIcon},
        {"user-trash-full", QStyle::SP_DialogDiscardButton},
        {"folder-saved-search", QStyle::SP_FileDialogContentsView},
    };
    static std::array<QIcon, 7> icons;
    // Numbers outside 0 to 6 give a null icon, which the caller takes as no picture, and never
    // reach the arrays.
    if (index < 0 || index > 6) return {};
    // The style's icon stands in when the theme lacks the name.
    if (icons[index].isNull())
        icons[index] = QIcon::fromTheme(sources[index].theme, QApplication::style()->standardIcon(sources[index].fallback));
    return icons[index];
}
}  // namespace

void TAccountTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base call fills the option from the model's standard roles, so it has to come before the
    // changes below.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant picture = index.data(TAccountTreeModel::rlNodePicture);
    if (picture.isValid()) {
        option->icon = TreePicture(picture.toInt());
        // The style draws the icon only with this flag set.
        if (!option->icon.isNull()) option->features |= QStyleOptionViewItem::HasDecoration;
    }
    if (index.data(TAccountTreeModel::rlNodeBold).toBool()) option->font.setBold(true);
}

}  // namespace app
