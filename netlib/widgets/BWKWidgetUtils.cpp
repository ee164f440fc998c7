/*
 * Routines that act on the Qt controls handed to them and keep no state between calls. Where the
 * kind of control is open, a qobject_cast picks the action and other kinds are passed over; the
 * list and combo box routines walk the items by index.
 */
#include "netlib/widgets/BWKWidgetUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

namespace netlib {

int CheckListBoxCheckedItemCount(QListWidget* list) {
    if (!list) return 0;
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) ++n;
    return n;
}

void CtrlSelAll(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->lineEdit()) combo->lineEdit()->selectAll();
    }
}

void CtrlSetFocus(QWidget* control) {
    if (!control) return;
    // A QTabWidget keeps its pages in an inner QStackedWidget, so w is a tab page when its parent
    // is a stack and its grandparent a tab widget. A stack used on its own is not switched.
    for (QWidget* w = control; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(w);
    }
    control->setFocus(Qt::OtherFocusReason);
}

int GetComboBoxCurrIntObj(QComboBox* combo) { return combo->currentData().toInt(); }

void SetAutoCopyToClipboard(QWidget* parent, const QVariant& value, bool recursive) {
    if (!parent) return;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        // indexOfProperty finds declared properties, isValid also those added at run time. Without
        // this test setProperty would add the property to controls that lack it.
        if (w->metaObject()->indexOfProperty("AutoCopyToClipboard") >= 0 ||
            w->property("AutoCopyToClipboard").isValid())
            w->setProperty("AutoCopyToClipboard", value);
        if (recursive) SetAutoCopyToClipboard(w, value, true);
    }
}

void SetCheckBoxChecked(QCheckBox* box, bool checked, bool withoutClick) {
    if (!box) return;
    if (withoutClick) {
        QSignalBlocker block(box);
        box->setChecked(checked);
    } else {
        box->setChecked(checked);
    }
}

void SetCheckListBoxItemEnabled(QListWidget* list, bool enabled) {
    if (!list) return;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // Changes the enabled bit alone, so an item stays checkable or selectable as before.
        item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
}

void SetComboBoxItemIndexByIntObj(QComboBox* combo, int value, int first, int last) {
    if (!combo) return;
    if (last == -1) last = combo->count() - 1;
    // Both ends are clipped: with 5 items, first -1 and last 9 search 0 to 4.
    for (int i = std::max(first, 0); i <= last && i < combo->count(); ++i) {
        QVariant data = combo->itemData(i);
        // An item without data would read as 0 and wrongly match the value 0.
        if (data.isValid() && data.toInt() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace netlib
