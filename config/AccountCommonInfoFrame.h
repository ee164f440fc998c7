#pragma once
// An account's identity: account name, the user's display name, e-mail
// address. Follows the settings-frame contract: SetData fills the controls
// (texts only in edit mode, that is for an existing account), CheckData
// validates (and trims the name and address edits), GetData copies the
// controls into the record, GetSummary appends the wizard's summary lines.
#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

class QLineEdit;

namespace records {
class TAccountRecord;
class TAccountsFile;
}  // namespace records

namespace config {

class TfraAccountCommonInfo : public QWidget {
public:
    explicit TfraAccountCommonInfo(QWidget* parent = nullptr);

    // editedId: the account being edited (ignored outside edit mode); its
    // own name passes.
    bool CheckData(bool editMode, records::TAccountsFile& accounts, int32_t editedId);
    void SetData(bool editMode, const records::TAccountRecord& record);
    void GetData(records::TAccountRecord& record) const;
    void GetSummary(std::vector<std::string>& lines) const;

private:
    QLineEdit* edtAccountName;
    QLineEdit* edtRealName;
    QLineEdit* edtEmailAddress;
};

}  // namespace config
