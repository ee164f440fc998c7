#pragma once
// The common part of the filter and friend editors: one modal dialog that
// creates or changes one entry of "Filters.dat". The caller reads IsEdit and
// FilterId after OK: a new entry has IsEdit false and FilterId the position
// where it was appended; a changed entry, or a new one that replaced an equal
// filter, has IsEdit true and the position that was rewritten.
//
// Each editor builds its controls, then runs Init: the lists are filled, the
// entry at FilterId is read (editing) or the values are preset (adding), and
// UpdateControls enables what applies. OK runs CheckData (the editor's own
// checks, GetData, ConfirmFilterChange) and, when it passes, SaveFilter.
#include <cstdint>
#include <string>

#include <QDialog>

#include "filtering/FiltersFile.h"
#include "filterui/FilterUiTexts.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace filterui {

class TFilterEditorBase : public QDialog {
    Q_OBJECT
public:
    // After OK: whether an entry was rewritten, and its position.
    bool IsEdit() const { return isEdit_; }
    int32_t FilterId() const { return filterId_; }
    // The recipients remembered for action 4 and for action 5.
    uint16_t ComplainToRecipients() const { return complainToRecipients_; }
    uint16_t SendErrorToRecipients() const { return sendErrorToRecipients_; }

    uint8_t Category() const { return category_; }

    // Enables what applies to the chosen condition and action.
    virtual void UpdateControls();
    // The controls into the working definition.
    virtual void GetData();
    // Whether the entry may be stored (a warning box and the focus on the
    // control for each failure).
    bool CheckData();
    // Rewrites the entry at FilterId or appends it; false (after an error
    // box) when the file could not be written.
    bool SaveFilter();

protected:
    // The entry being edited; the controls fill its definition.
    filtering::TFilterRecord FilterRecord;

    QComboBox* cboActionType = nullptr;
    QToolButton* btnComplainTo = nullptr;
    QCheckBox* chkKillAnyway = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    TFilterEditorBase(QWidget* owner, int32_t filterId, bool isEdit, uint8_t category, const QString& kindName,
                      int helpContext);

    // The dialog's frame: the editor's own rows go into Body(); the action
    // row and the buttons follow below.
    QVBoxLayout* Body() const { return body_; }
    // Adds the action row (list, recipients button, kill-by-force box).
    void CreateActionArea(const QString& killCaption = platform::LoadQStr(sKillByForceKeyF));
    // Adds OK, Cancel and, with a help context, Help; extra goes before them.
    void CreateButtons(QWidget* extra = nullptr);

    void Init();
    // Fill the editor's lists; show the stored values; preset a new entry.
    virtual void FillLists() = 0;
    virtual void LoadValues() = 0;
    virtual void PresetValues() = 0;
    // The editor's own checks, before GetData.
    virtual bool CheckValues() { return true; }
    // The rows of the priority, date and size editors: the title with the
    // condition list and the single value, then "From" and "To" of a range;
    // unit (when not empty) follows each value control.
    void AddValueOrRangeRows(QLabel* title, QComboBox* condition, QWidget* single, QWidget* from, QWidget* to,
                             const QString& unit);
    // A value other than Between enables the single value, Between the
    // range, a condition without value none of them.
    static void UpdateValueOrRange(int condition, QWidget* single, QWidget* from, QWidget* to);
    // Shows a warning with the focus on the control; always false.
    bool Refuse(QWidget* control, const std::string& text);

    void btnOKClick();
    void btnComplainToClick();

private:
    bool isEdit_ = false;
    int32_t filterId_ = -1;
    uint16_t complainToRecipients_ = 0;
    uint16_t sendErrorToRecipients_ = 0;
    uint8_t category_;
    QString kindName_;
    int helpContext_;
    QVBoxLayout* body_ = nullptr;
    QVBoxLayout* frame_ = nullptr;
};

}  // namespace filterui
