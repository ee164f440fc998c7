/*
 * Builds the common frame of a wizard dialog in two steps. CreateWizardButtons makes the buttons
 * as children of the dialog and wires Cancel and Help, leaving Back and Next for the caller to
 * connect; LayOutWizard then takes that result and arranges logo, pages and button row.
 */
#include "filterui/WizardFrame.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/widgets/Help.h"

TWizardButtons CreateWizardButtons(QDialog* dialog, bool withBack, int helpContext) {
    auto button = [dialog](const char* name, const char* text) {
        auto* b = new QPushButton(text, dialog);
        b->setObjectName(name);
        // Without this, Enter would press whichever button has the focus instead of the Next
        // button, which is made the default below.
        b->setAutoDefault(false);
        return b;
    };
    TWizardButtons buttons;
    if (withBack) buttons.previous = button("btnPrevious", "< &Back");
    buttons.nextOrFinish = button("btnNextOrFinish", "&Next >");
    buttons.nextOrFinish->setDefault(true);
    buttons.cancel = button("btnCancel", "Cancel");
    buttons.help = button("btnHelp", "&Help");
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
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
    // This order is the order on screen; a null entry, as for a wizard without Back, is skipped.
    for (QPushButton* b : {buttons.previous, buttons.nextOrFinish, buttons.cancel, buttons.help})
        if (b) row->addWidget(b);
    auto* frame = new QVBoxLayout(dialog);
    frame->addLayout(body, 1);
    frame->addWidget(line);
    frame->addLayout(row);
}
