#pragma once
// The frame the wizards share: the logo on the left of the pages, a line,
// and the buttons at the bottom right.
#include <functional>

class QDialog;
class QLabel;
class QPixmap;
class QPushButton;
class QWidget;

namespace records::widgets {

struct TWizardButtons {
    QPushButton* previous = nullptr;  // "< &Back", when the wizard goes back
    QPushButton* nextOrFinish = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};

// "< &Back" (only withBack), "&Next >" (the default button), Cancel (rejects
// the dialog) and Help (opens the help context); the caller connects Back and
// Next.
TWizardButtons CreateWizardButtons(QDialog* dialog, bool withBack, int helpContext);
// Lays the dialog out: logo and pages, a line, the buttons.
void LayOutWizard(QDialog* dialog, QLabel* logo, QWidget* pages, const TWizardButtons& buttons);
// The whole frame of a wizard that goes back and forth: the four buttons
// (handed back through the references), Back running onPrevious and Next
// running onNextOrFinish, laid out around logo and pages.
void BuildWizardFrame(QDialog* dialog, QLabel* logo, QWidget* pages, int helpContext,
                      const std::function<void()>& onPrevious, const std::function<void()>& onNextOrFinish,
                      QPushButton*& previous, QPushButton*& nextOrFinish, QPushButton*& cancel, QPushButton*& help);

// The program's logo for the left side of the wizards, drawn here.
QPixmap DrawWizardLogo();

}  // namespace records::widgets
