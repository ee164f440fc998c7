#pragma once
// Focus, selection and state routines for dialog controls.
#include <QVariant>

class QCheckBox;
class QComboBox;
class QListWidget;
class QWidget;

namespace netlib {

// Checked items of a list whose items carry check boxes.
int CheckListBoxCheckedItemCount(QListWidget* list);
// Selects the whole text of a line edit or an editable combo box; other
// controls are left alone.
void CtrlSelAll(QWidget* control);
// Brings every tab page that holds the control to the front, innermost first,
// then focuses the control.
void CtrlSetFocus(QWidget* control);
// The integer kept as the data of the selected item (an item must be selected).
int GetComboBoxCurrIntObj(QComboBox* combo);
// Every child that has the property "AutoCopyToClipboard" gets the value;
// recursive: their children too, depth first.
void SetAutoCopyToClipboard(QWidget* parent, const QVariant& value, bool recursive);
// Sets the check box; withoutClick: no toggled or clicked signal fires.
void SetCheckBoxChecked(QCheckBox* box, bool checked, bool withoutClick);
void SetCheckListBoxItemEnabled(QListWidget* list, bool enabled);
// Selects the first item from first to last (inclusive; -1: the last item)
// whose integer data equals the value; without a match nothing changes.
void SetComboBoxItemIndexByIntObj(QComboBox* combo, int value, int first, int last);

}  // namespace netlib
