/*
 * Holds the steps the filter dialogs share, as free functions that work on widgets and masks
 * handed in by the caller. The combo-box functions read an action code through SelectedAction,
 * which relies on the codes FillComboItems stored as item data. The complain-to menu is kept in
 * one process-wide slot and its reopening guard in another, so ShowComplainToMenu works the same
 * from whichever dialog calls it.
 */
#include "filtering/widgets/DialogProcs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <chrono>

#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "platform/Events.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "records/Global.h"
#include "records/RecordTexts.h"

using filtering::BuildComplainToMenu;
using filtering::GetComplainToMenuMask;
using filtering::SetComplainToMenuChecks;
using filtering::TCodedText;
using filtering::TCodedTextList;
using filtering::TComplainToItem;
using filtering::TComplainToMenu;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::ffKillByForce;

using records::AppInfo;
using records::sComplainTo;
using records::sConfirm;
using records::sKillByForceWarning;
using records::sReplaceSimilarFilter;
using records::sSendErrorTo;
using records::sSimilarFilterExists;

namespace filtering::widgets {

namespace {

QString Text(int id) { return QString::fromUtf8(platform::LoadStr(id)); }

// An answer other than Yes, such as closing the box, counts as No.
bool AskYesNo(int textId) {
    return platform::UiHooks().AskMessage(platform::TMessageKind::Question, platform::LoadStr(sConfirm),
                                          platform::LoadStr(textId),
                                          platform::TBoxButtons::YesNo) == platform::TBoxAnswer::Yes;
}

// Gives -1 for a null combo box, for no selection and for item data that is no number; the callers
// take -1 as "no action".
int SelectedAction(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0) return -1;
    bool ok = false;
    int action = combo->currentData().toInt(&ok);
    return ok ? action : -1;
}

// The complain-to guard: the last popup's time and button.
struct TComplainToGuard {
    std::chrono::steady_clock::time_point when{};
    // False until the first popup has closed; until then the time above means nothing and must not
    // be compared.
    bool shown = false;
    // Turns null when the button is destroyed, so a new button at the same address is not taken
    // for the old one.
    QPointer<QAbstractButton> button;
};
TComplainToGuard& Guard() {
    static TComplainToGuard guard;
    return guard;
}

// The slot does not own the menu: the pointer clears itself when the menu is destroyed, and
// ComplainToMenu then returns null.
QPointer<QMenu>& MenuSlot() {
    static QPointer<QMenu> menu;
    return menu;
}

}  // namespace

bool ConfirmFilterChange(const TFilterRecord& record, bool& editing, int32_t& position, QCheckBox* killByForce) {
    bool kill = (record.Definition.Flags & ffKillByForce) != 0;
    {
        // Lives in this inner block, so it is gone before the kill-by-force question below is
        // asked.
        TFiltersFile filters;
        int32_t p = filters.FindEqual(record);
        if (p >= 0) {
            if (!editing) {
                if (!AskYesNo(sReplaceSimilarFilter)) return false;
                editing = true;
                // From here on the caller overwrites the stored filter at p instead of appending a
                // new one.
                position = p;
            } else if (p != position) {
                platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                                platform::LoadStr(sSimilarFilterExists));
                return false;
            }
            // The equal stored filter already kills by force, so the user has agreed to it before
            // and is not asked again.
            if (kill && (filters.ReadFlagsAt(p) & ffKillByForce) != 0) kill = false;
        }
    }
    if (kill) {
        if (!AskYesNo(sKillByForceWarning)) {
            if (killByForce) killByForce->setFocus();
            return false;
        }
    }
    return true;
}

// ShowComplainToMenu pairs actions and items by index, so the actions must stay in the order
// BuildComplainToMenu gives.
QMenu* CreateComplainToPopupMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("pmnuComplainTo");
    for (const TComplainToItem& item : BuildComplainToMenu()) {
        QAction* action = menu->addAction(QString::fromUtf8(item.Text));
        action->setCheckable(true);
        action->setData(static_cast<int>(item.Bit));
    }
    return menu;
}

void SetComplainToMenu(QMenu* menu) { MenuSlot() = menu; }

QMenu* ComplainToMenu() { return MenuSlot().data(); }

void ShowComplainToMenu(QAbstractButton* button, int action, uint16_t& complaintMask, uint16_t& errorMask,
                        int filterType) {
    TComplainToGuard& guard = Guard();
    QMenu* menu = ComplainToMenu();
    const auto now = std::chrono::steady_clock::now();
    // Measured from the closing of the last menu: a press 150 ms later on the same button is a
    // repeat, one 200 ms later opens the menu again.
    const bool repeat = guard.shown && guard.button == button && now - guard.when < std::chrono::milliseconds(200);
    if (!repeat && menu && button) {
        uint16_t& mask = action == 4 ? complaintMask : errorMask;
        TComplainToMenu items = BuildComplainToMenu();
        SetComplainToMenuChecks(items, mask, filterType);
        const QList<QAction*> actions = menu->actions();
        for (size_t i = 0; i < items.size() && i < static_cast<size_t>(actions.size()); ++i) {
            actions[static_cast<int>(i)]->setVisible(items[i].Visible);
            actions[static_cast<int>(i)]->setChecked(items[i].Checked);
        }
        // exec runs an event loop in which the button may be destroyed; this pointer tells
        // afterwards whether it still exists.
        QPointer<QAbstractButton> keep(button);
        button->setDown(true);
        menu->exec(button->mapToGlobal(button->rect().bottomLeft()));
        // The closing menu queues the toggles of its checkable items: deliver
        // them before their states are read.
        platform::ProcessMessages();
        for (size_t i = 0; i < items.size() && i < static_cast<size_t>(actions.size()); ++i)
            items[i].Checked = actions[static_cast<int>(i)]->isChecked();
        // Written back through the reference into the caller's own mask, even if the user changed
        // nothing.
        mask = GetComplainToMenuMask(items, filterType);
        // Taken anew because the menu may have stood open for long; the time from before exec
        // would make the guard lapse at once.
        guard.when = std::chrono::steady_clock::now();
        guard.shown = true;
        guard.button = keep;
        // The button went away while the menu was open, so setDown below must not touch it.
        if (!keep) return;
    }
    if (button) button->setDown(false);
}

void ShowComplainToMenuForCombo(QAbstractButton* button, QComboBox* actionCombo, uint16_t& complaintMask,
                                uint16_t& errorMask, int filterType) {
    int action = SelectedAction(actionCombo);
    if (action < 0) return;
    ShowComplainToMenu(button, action, complaintMask, errorMask, filterType);
}

void UpdateRecipientsButton(QAbstractButton* button, QComboBox* actionCombo) {
    if (!button) return;
    int action = SelectedAction(actionCombo);
    button->setEnabled(action == 4 || action == 5);
    button->setText(Text(action == 5 ? sSendErrorTo : sComplainTo));
}

void UpdateKillAnywayCheckBox(QCheckBox* checkBox, QComboBox* actionCombo) {
    if (!checkBox) return;
    int action = SelectedAction(actionCombo);
    checkBox->setEnabled(action == 3 || action == 4 || action == 5);
}

void SortListViewByColumn(QTreeView* view, int column, int& sortColumn, std::vector<int>& directions) {
    if (column < 0) return;
    // Grows the list to reach both columns, new entries ascending: column 3 with sortColumn -1
    // gives a size of 4.
    if (directions.size() <= static_cast<size_t>(std::max(column, sortColumn < 0 ? 0 : sortColumn)))
        directions.resize(static_cast<size_t>(std::max(column, sortColumn < 0 ? 0 : sortColumn)) + 1, 0);
    if (column == sortColumn) {
        int& d = directions[static_cast<size_t>(column)];
        d = d == 1 ? 0 : 1;
    } else {
        // The direction is left as it was: if column 2 was last descending, coming back to it from
        // column 0 sorts it descending again.
        sortColumn = column;
    }
    if (view)
        view->sortByColumn(sortColumn,
                           directions[static_cast<size_t>(sortColumn)] == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FillComboItems(QComboBox* combo, const TCodedTextList& list) {
    if (!combo) return;
    // Keeps handlers of the combo box from running on a half-filled list.
    QSignalBlocker block(combo);
    combo->clear();
    for (const TCodedText& entry : list) combo->addItem(QString::fromUtf8(entry.Text), entry.Code);
    // Qt selects the first item added to an empty combo box, so the selection has to be cleared at
    // the end.
    combo->setCurrentIndex(-1);
}

void SelectComboItemByObjectString(QComboBox* combo, const QString& text) {
    if (!combo) return;
    for (int i = 0; i < combo->count(); ++i) {
        QVariant data = combo->itemData(i);
        if (data.isValid() && data.toString().compare(text, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void ShowControlPage(QWidget* control) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so w is a tab page when its parent
    // is a stack and the stack's parent is a tab widget. The walk goes on to the top, so nested
    // tabs are brought forward too; a stack without a tab widget is left as it is.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(w);
    }
}

}  // namespace filtering::widgets
