#pragma once
// The common steps of the filter dialogs (the confirmation of a duplicate or
// kill-by-force filter, the complain-to menu, the recipients button and the
// kill-anyway check box), list-view sorting, and the combo-box and page
// helpers of the dialogs. Main thread only.
#include <cstdint>
#include <vector>

#include <QString>

#include "filtering/FilterVocabulary.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QMenu;
class QTreeView;
class QWidget;

namespace filtering {
class TFilterRecord;
}  // namespace filtering

namespace filtering::widgets {

// Whether a filter dialog may save the record. editing and position are the
// dialog's own: set when it edits a stored filter (position = its id), clear
// for a new one. A new filter that equals a stored one turns, on the user's
// Yes, into an edit of that one; an edit that equals another stored filter is
// refused; a kill by force that is not stored yet is confirmed (No focuses
// the check box when one is given).
bool ConfirmFilterChange(const filtering::TFilterRecord& record, bool& editing, int32_t& position, QCheckBox* killByForce);

// The main window's complain-to popup menu: its five checkable items in the
// order of BuildComplainToMenu. Made once by the main window, which keeps it.
QMenu* CreateComplainToPopupMenu(QWidget* parent);
// The menu that ShowComplainToMenu pops up; none until the main window sets it.
void SetComplainToMenu(QMenu* menu);
QMenu* ComplainToMenu();

// Lets the user pick the recipients: the complaint mask for action 4, else
// the error-message mask, shown as checks of the complain-to menu popped up
// under the button and read back when it closes. A second press of the same
// button within 0.2 s of the last popup (the click that closed the menu over
// its own button) only releases the button.
void ShowComplainToMenu(QAbstractButton* button, int action, uint16_t& complaintMask, uint16_t& errorMask,
                        int filterType);
// The same with the action of the combo box's selected item (its data); does
// nothing without a selection.
void ShowComplainToMenuForCombo(QAbstractButton* button, QComboBox* actionCombo, uint16_t& complaintMask,
                                uint16_t& errorMask, int filterType);

// Action 4: enabled, "Complain to"; action 5: enabled, "Send error to";
// anything else or no selection: disabled, "Complain to".
void UpdateRecipientsButton(QAbstractButton* button, QComboBox* actionCombo);
// Enabled when the selected action is 3, 4 or 5.
void UpdateKillAnywayCheckBox(QCheckBox* checkBox, QComboBox* actionCombo);

// A click on a column header: the current sort column flips its direction
// (0 ascending, 1 descending), another column becomes the sort column with
// the direction it had; then the view is sorted again.
void SortListViewByColumn(QTreeView* view, int column, int& sortColumn, std::vector<int>& directions);
// Replaces the combo box's items by the list's texts, each carrying its code
// as its data (what SelectComboItemByObject and the action helpers above
// read); nothing is selected afterwards.
void FillComboItems(QComboBox* combo, const filtering::TCodedTextList& list);
// Selects the first item whose data, a text, equals the text ignoring case;
// without a match the selection stays.
void SelectComboItemByObjectString(QComboBox* combo, const QString& text);
// Brings forward every tab page that holds the control, so that it can be
// focused (dialogs call it before they focus a control that failed validation).
void ShowControlPage(QWidget* control);

}  // namespace filtering::widgets
