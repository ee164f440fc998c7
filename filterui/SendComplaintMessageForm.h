#pragma once
// Prepares complaints about a stored message: to the administrators
// ("abuse", "postmaster", "webmaster") of a domain or host found in it, or
// to addresses found in its header and text, each with a template. On Send
// the request holds one complaint entry per prepared row, which the caller
// hands to the check manager.
#include <cstdint>
#include <string>
#include <vector>

#include "filtering/MessageRecord.h"
#include "filterui/MessageRequestDialog.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class QWidget;

namespace filterui {

class TfrmSendComplaintMessage : public TMessageRequestDialog {
    Q_OBJECT
public:
    // The message is the record at recordPos in the account's inbox file.
    TfrmSendComplaintMessage(QWidget* owner, int32_t accountId, int32_t recordPos);

    static constexpr int HelpContext = 1005;

    // An address found in the message and the header field (or "MessageText")
    // it was found in.
    struct TFoundAddress {
        std::string address;
        std::string source;
    };
    // The addresses (sorted ignoring case; for equal addresses the latest
    // found first) and the domains and hosts (sorted ignoring case, each
    // once) found in a message's header and text.
    static void CollectAddresses(const filtering::TMessageRecord& message, std::vector<TFoundAddress>& addresses,
                                 std::vector<std::string>& domains);

private:
    QComboBox* cboDomainMessageType;  // template descriptions, their paths kept with them
    QTreeView* lvwEmailAddress;  // checkable rows: source name, address
    QTreeView* lvwComplaints;  // recipient, template description, template path (hidden)

    QTabWidget* pgctrSelectEmailAddress;
    QWidget* tbshtDomain;
    QWidget* tbshtUser;
    QLabel* lblDomainTitle;
    QListWidget* lstDomain;
    QLabel* lblAdminTitle;
    QListWidget* clbAdmin;
    QLabel* lblDomainMessageTypeTitle;
    QLabel* lblDomainAddPrompt;
    QLabel* lblEmailAddressTitle;
    QLabel* lblUserMessageTypeTitle;
    QComboBox* cboUserMessageType;
    QLabel* lblUserAddPrompt;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnSend;

    void Init();
    void FillComplaintTemplates();
    void FillAddressLists();
    void UpdateButtons();
    void AddRecipientItem(const std::string& recipient, const QString& description, const QString& path);
    void btnAddClick();
    void btnRemoveClick();
    void btnSendClick();
    void pgctrSelectEmailAddressChange();

    filtering::TMessageRecord message_;
    QStandardItemModel* addressModel_;
    QStandardItemModel* complaintsModel_;
    bool userPageShown_ = false;
};

}  // namespace filterui
