#include "app/MessageListDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace app {

const QStaticText& TMessageListDelegate::Laid(const QString& text, const QFont& font, int width,
                                              Qt::TextElideMode elide, Qt::LayoutDirection direction) const {
    TKey key{text, font.key(), width, static_cast<int>(elide) * 2 + (direction == Qt::RightToLeft)};
    if (QStaticText* found = laid_.object(key)) return *found;
    auto* made = new QStaticText(QFontMetrics(font).elidedText(text, elide, width));
    made->setTextFormat(Qt::PlainText);
    made->setPerformanceHint(QStaticText::AggressiveCaching);
    // The widget's direction, not the text's own: a Hebrew subject with
    // Latin words in it reads in the order the style shows it in.
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::ManualWrap);
    made->setTextOption(option);
    made->prepare(QTransform(), font);
    laid_.insert(std::move(key), made);
    return *made;
}

void TMessageListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Only a cell with one line of text, or none (a picture column's without
    // a picture), is drawn here; a laid-out text draws no line through or
    // under itself, so a struck-through one (a pending kill) is the style's.
    const bool plain = (opt.features & ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate)) == 0 &&
                       !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
                       !opt.font.strikeOut() && !opt.font.underline() &&
                       !opt.text.contains(QChar::LineSeparator) && !opt.text.contains(u'\n');
    if (!plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
        painter->setPen(opt.palette.color(
            group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText& text = Laid(opt.text, opt.font, area.width(), opt.textElideMode, opt.direction);
        const QSizeF size = text.size();
        const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        qreal x = area.left();
        if (align & Qt::AlignRight) x = area.right() + 1 - size.width();
        else if (align & Qt::AlignHCenter) x = area.left() + (area.width() - size.width()) / 2;
        qreal y = area.top();
        if (align & Qt::AlignBottom) y = area.bottom() + 1 - size.height();
        else if (align & Qt::AlignVCenter) y = area.top() + (area.height() - size.height()) / 2;
        painter->setFont(opt.font);
        painter->drawStaticText(QPointF(x, y), text);
    }
    painter->restore();
}

}  // namespace app
