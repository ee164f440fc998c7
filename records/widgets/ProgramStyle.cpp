#include "records/widgets/ProgramStyle.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace records::widgets {

namespace {

class TProgramStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ScrollBar) DrawThumb(qstyleoption_cast<const QStyleOptionSlider*>(option), painter, widget);
    }

private:
    // Paints the thumb again over the one the base style drew, in the same
    // place: darker than the track the base style drew (lighter on a dark
    // palette), darker still while hovered or pressed.
    void DrawThumb(const QStyleOptionSlider* bar, QPainter* painter, const QWidget* widget) const {
        if (!bar || !(bar->subControls & SC_ScrollBarSlider) || baseStyle()->name() != "fusion") return;
        // With nothing to scroll the thumb fills the track; left light, the
        // bar reads as empty, as it should.
        if (bar->minimum == bar->maximum) return;
        // A transient bar (one that shows only while in use) draws its thumb
        // as a dark or light pill already.
        if (styleHint(SH_ScrollBar_Transient, bar, widget)) return;
        const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        if (thumb.width() < 3 || thumb.height() < 3) return;
        const QColor button = bar->palette.color(QPalette::Button);
        const bool dark = bar->palette.color(QPalette::Window).lightness() < 128;
        int shade = 140;
        if (bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_Sunken)
            shade = 170;
        else if (bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_MouseOver)
            shade = 155;
        const QColor fill = dark ? button.lighter(shade + 20) : button.darker(shade);
        painter->save();
        painter->setPen(dark ? fill.lighter(130) : fill.darker(125));
        painter->setBrush(fill);
        painter->drawRect(thumb.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

}  // namespace

void InstallProgramStyle() {
    if (dynamic_cast<TProgramStyle*>(QApplication::style())) return;
    // Without a base style the proxy takes the one the desktop gives the
    // application, as the program had before.
    QApplication::setStyle(new TProgramStyle);
}

}  // namespace records::widgets
