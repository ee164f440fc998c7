/*
 * Builds the shell around a wizard's pages and paints the logo beside them. BuildWizardFrame
 * creates the buttons, hands them out, connects the callbacks and then lays everything out; a
 * wizard without Back can take the create and layout steps itself. The dialog becomes the parent
 * of the buttons, the line and the layout, and so deletes them.
 */
#include "records/widgets/WizardFrame.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/TableText.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/widgets/Help.h"

using records::AppInfo;

namespace records::widgets {

TWizardButtons CreateWizardButtons(QDialog* dialog, bool withBack, int helpContext) {
    auto button = [dialog](const char* name, int text) {
        auto* b = new QPushButton(platform::LoadQStr(text), dialog);
        b->setObjectName(name);
        // Push buttons in a dialog are auto-default, so a focused Cancel or Help would take Enter
        // from Next.
        b->setAutoDefault(false);
        return b;
    };
    TWizardButtons buttons;
    if (withBack) buttons.previous = button("btnPrevious", sWizardBackKeyB);
    buttons.nextOrFinish = button("btnNextOrFinish", sWizardNextKeyN);
    buttons.nextOrFinish->setDefault(true);
    buttons.cancel = button("btnCancel", sWizardCancel);
    buttons.help = button("btnHelp", sWizardHelpKeyH);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The context number is captured by value because the click comes after this function has
    // returned.
    QObject::connect(buttons.help, &QPushButton::clicked, dialog, [helpContext] { ShowHelpContext(helpContext); });
    return buttons;
}

void LayOutWizard(QDialog* dialog, QLabel* logo, QWidget* pages, const TWizardButtons& buttons) {
    auto* body = new QHBoxLayout;
    body->addWidget(logo, 0, Qt::AlignTop);
    body->addWidget(pages, 1);
    auto* line = new QFrame(dialog);
    line->setFrameShape(QFrame::HLine);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Left to right as shown; previous is null in a wizard without Back and gets no place.
    for (QPushButton* b : {buttons.previous, buttons.nextOrFinish, buttons.cancel, buttons.help})
        if (b) row->addWidget(b);
    // Installs itself as the dialog's layout, so the dialog must not have one yet.
    auto* frame = new QVBoxLayout(dialog);
    frame->addLayout(body, 1);
    frame->addWidget(line);
    frame->addLayout(row);
}

void BuildWizardFrame(QDialog* dialog, QLabel* logo, QWidget* pages, int helpContext,
                      const std::function<void()>& onPrevious, const std::function<void()>& onNextOrFinish,
                      QPushButton*& previous, QPushButton*& nextOrFinish, QPushButton*& cancel, QPushButton*& help) {
    const TWizardButtons buttons = CreateWizardButtons(dialog, true, helpContext);
    previous = buttons.previous;
    nextOrFinish = buttons.nextOrFinish;
    cancel = buttons.cancel;
    help = buttons.help;
    // connect keeps its own copy of each callback, but whatever the callback refers to must live
    // as long as the dialog.
    QObject::connect(previous, &QPushButton::clicked, dialog, onPrevious);
    QObject::connect(nextOrFinish, &QPushButton::clicked, dialog, onNextOrFinish);
    LayOutWizard(dialog, logo, pages, buttons);
}

QPixmap DrawWizardLogo() {
    QPixmap pixmap(120, 300);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 300);
    gradient.setColorAt(0, QColor(32, 78, 140));
    gradient.setColorAt(1, QColor(12, 34, 70));
    // A new pixmap's contents are undefined, so the gradient has to cover all of it.
    painter.fillRect(pixmap.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    // An envelope with a shield in front of it.
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    QRect envelope(20, 60, 80, 52);
    painter.drawRect(envelope);
    // The flap's two lines meet at x = (20 + 99) / 2 = 59, y = 60 + 30 = 90.
    painter.drawLine(envelope.topLeft(), QPoint(envelope.center().x(), envelope.top() + 30));
    painter.drawLine(envelope.topRight(), QPoint(envelope.center().x(), envelope.top() + 30));
    QPainterPath shield;
    // Symmetric about x = 60, with sides at 36 and 84; its top at y = 100 overlaps the envelope,
    // which ends near 112, so it is drawn second.
    shield.moveTo(60, 100);
    shield.lineTo(84, 110);
    shield.quadTo(84, 140, 60, 154);
    shield.quadTo(36, 140, 36, 110);
    shield.closeSubpath();
    painter.setBrush(QColor(240, 176, 48));
    painter.drawPath(shield);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(13);
    painter.setFont(font);
    painter.drawText(QRect(0, 190, 120, 30), Qt::AlignCenter, QString::fromUtf8(AppInfo.ProductName));
    return pixmap;
}

}  // namespace records::widgets
