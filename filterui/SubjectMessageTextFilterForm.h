#pragma once
// The subject filter (category 1) and message-text filter (category 2)
// editor: one condition on a text of up to 63 bytes, optionally case
// sensitive and optionally a wildcard pattern.
#include <string>

#include "filterui/FilterEditorBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace filterui {

class TfrmAddEditSubjectMessageTextFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditSubjectMessageTextFilter(QWidget* owner, int32_t filterId, bool isEdit, uint8_t category);
    // A new filter on the words (the new-filter wizard's Advanced).
    TfrmAddEditSubjectMessageTextFilter(QWidget* owner, const std::string& words, uint8_t category);

    void UpdateControls() override;
    void GetData() override;

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;
    bool CheckValues() override;

private:
    QLabel* lblConditionTitle;
    QComboBox* cboConditionType;
    QPlainTextEdit* mmCondition;
    QCheckBox* chkCaseSensitive;
    QCheckBox* chkContainsWildcard;

    void Build();
    bool WildcardsWanted() const;

    std::string words_;
};

}  // namespace filterui
