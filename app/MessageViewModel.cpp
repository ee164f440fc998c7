/*
 * Adds the look of the rows to the message list model: status icons, bold for unread messages, and
 * a grey struck-through style for a pending kill. The data method decides from the base model's
 * picture, unread and kill-pending roles and leaves other requests to the base.
 */
#include "app/MessageViewModel.h"

#include <QApplication>
#include <QStyle>

using app::models::TMessageListModel;

namespace app {

TMessageViewModel::TMessageViewModel(QObject* parent) : TMessageListModel(parent) {}

QIcon TMessageViewModel::Picture(int index) {
    struct Source {
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Source sources[] = {
        {"user-available", QStyle::SP_DialogYesButton},       // friend
        {"mail-reply-sender", QStyle::SP_MessageBoxWarning},  // error message sent
        {"mail-forward", QStyle::SP_MessageBoxInformation},   // complaint sent
        {"dialog-question", QStyle::SP_MessageBoxQuestion},   // possible spam
        {"mail-mark-junk", QStyle::SP_MessageBoxCritical},    // spam
    };
    static std::array<QIcon, 5> icons;
    // The limit matches the five entries of the table, whose order is that of the picture numbers;
    // a further picture needs the table, the array and this check changed together.
    if (index < 0 || index > 4) return {};
    // An icon is looked up on first request and then shared by all models; one that is still null
    // is tried again.
    if (icons[index].isNull())
        icons[index] = QIcon::fromTheme(sources[index].theme,
                                        QApplication::style()->standardIcon(sources[index].fallback));
    return icons[index];
}

void TMessageViewModel::SetFont(const QFont& font) {
    // Only a bold copy is kept, because an ordinary row gets no font from data.
    bold_ = font;
    bold_.setBold(true);
    hasFont_ = true;
}

QVariant TMessageViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DecorationRole) {
        if (!app::models::IsPictureColumn(index.column())) return {};
        const int picture = TMessageListModel::data(index, rlPicture).toInt();
        return picture < 0 ? QVariant() : QVariant(Picture(picture));
    }
    // A message whose kill waits for the server is no mail to read: struck
    // through and greyed, never bold, until the kill is carried out (or
    // dropped by the user).
    const bool killPending = TMessageListModel::data(index, rlKillPending).toBool();
    if (role == Qt::ForegroundRole && killPending)
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role == Qt::FontRole) {
        if (killPending) {
            // Starting from the bold copy keeps the list's family and size; the weight is then
            // taken back off.
            QFont font = hasFont_ ? bold_ : QFont();
            font.setBold(false);
            font.setItalic(true);
            font.setStrikeOut(true);
            return font;
        }
        // An empty value leaves a read message in the view's own font.
        if (!TMessageListModel::data(index, rlUnread).toBool()) return {};
        if (hasFont_) return bold_;
        QFont font;
        font.setBold(true);
        return font;
    }
    return TMessageListModel::data(index, role);
}

}  // namespace app
