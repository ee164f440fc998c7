#pragma once
// Draws the message list's text cells. The style lays a cell's text out twice
// on every paint (once to place it, once to draw it), and the list is painted
// again with every batch of new mail during a check. This delegate keeps each
// text as it was last laid out for its font and width, and draws that; cells
// it cannot draw as the style would (pictures, the focused cell, an editor)
// are drawn by the style.
#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace app {

class TMessageListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct TKey {
        QString text;
        QString font;
        int width;
        int elideAndDirection;
        bool operator==(const TKey&) const = default;
    };
    friend size_t qHash(const TKey& key, size_t seed) noexcept {
        return qHashMulti(seed, key.text, key.font, key.width, key.elideAndDirection);
    }
    const QStaticText& Laid(const QString& text, const QFont& font, int width, Qt::TextElideMode elide,
                            Qt::LayoutDirection direction) const;

    // A screenful's cells several times over; the oldest go first.
    mutable QCache<TKey, QStaticText> laid_{4096};
};

}  // namespace app
