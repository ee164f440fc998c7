/*
 * Prepares complaints about one stored message, either to the usual mailboxes of a domain or to
 * addresses found in the message. The constructor builds the pages, reads the message and lets
 * Init fill the templates and the lists that CollectAddresses gathers. Add copies the ticked
 * choices of the current page into complaintsModel_, and Send turns its rows into entries of the
 * request and accepts. Addresses and domains travel as bytes under StoredRole, apart from their
 * shown text. UpdateButtons decides what is enabled and runs after the changes that matter to it.
 */
#include "filterui/SendComplaintMessageForm.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "filtering/HeaderAnalysis.h"
#include "filtering/InboxFile.h"
#include "filtering/widgets/DialogProcs.h"
#include "filterui/FilterUiTexts.h"
#include "platform/AsciiText.h"
#include "platform/QtText.h"
#include "records/ComplaintsFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/Help.h"

using filtering::AnalyzeReceivedField;
using filtering::ExtractAddressesByName;
using filtering::ExtractAddressesByType;
using filtering::HeaderTypeMessageText;
using filtering::HeaderTypeReceived;
using filtering::ReadEverything;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::TStringList;

using records::GetComplaintsFileInfos;
using records::GetEmailDomain;
using records::GetHeaderLineName;
using records::GetHeaderLineValue;
using records::IsEmailAddress;
using records::TComplaintsFileInfo;
using records::TSettings;

using filtering::widgets::SelectComboItemByObjectString;

using records::widgets::AnyCheckListBoxItemChecked;
using records::widgets::AnyListItemChecked;
using records::widgets::RefreshListView;
using records::widgets::ShowHelpContext;

namespace filterui {

namespace {
// The template's path in the type combos. It has to be Qt::UserRole, because addItem stores its
// data argument under that role.
constexpr int PathRole = Qt::UserRole;
// An address or domain as the message holds it: the bytes a complaint goes
// to, whatever its shown text (Latin-1 bytes show as their characters).
constexpr int StoredRole = Qt::UserRole + 1;
// Stands in the "from" column for addresses found in the text, where the others show their header
// field's name.
const char* const MessageTextSource = "MessageText";

// The order of the domain list. AddDomain tests equality with the same CompareText, so the search
// and the test agree.
bool LessIgnoringCase(const std::string& a, const std::string& b) { return platform::CompareText(a, b) < 0; }

// Keeps the list sorted and free of duplicates ignoring case. The first spelling stays: after
// "Example.com", "example.com" is dropped.
void AddDomain(std::vector<std::string>& domains, const std::string& domain) {
    if (domain.empty()) return;
    // Gives the first entry that is not less than the domain: either the equal one or the place
    // where the new one belongs.
    auto at = std::lower_bound(domains.begin(), domains.end(), domain, LessIgnoringCase);
    if (at != domains.end() && platform::CompareText(*at, domain) == 0) return;
    domains.insert(at, domain);
}

// Addresses stay sorted ignoring case with duplicates accepted; an address
// goes before the equal ones already listed, so a search finds the latest.
// One found under the same field name as that latest entry is skipped.
void AddFoundAddresses(const TStringList& found, const std::string& source,
                       std::vector<TfrmSendComplaintMessage::TFoundAddress>& addresses,
                       std::vector<std::string>& domains) {
    using TFound = TfrmSendComplaintMessage::TFoundAddress;
    for (const std::string& address : found) {
        if (IsEmailAddress(address)) {
            auto at = std::lower_bound(addresses.begin(), addresses.end(), address,
                                       [](const TFound& entry, const std::string& key) {
                                           return platform::CompareText(entry.address, key) < 0;
                                       });
            const bool present = at != addresses.end() && platform::CompareText(at->address, address) == 0;
            // Just the first of the equal entries is compared. An address found under From, then
            // To, then From again is listed three times, in the order From, To, From; found twice
            // in a row under From, it is listed once.
            if (!present || at->source != source) addresses.insert(at, TFound{address, source});
        }
        // Outside the test above, so a text that is no full address can still give a domain.
        // AddDomain drops an empty one.
        AddDomain(domains, GetEmailDomain(address));
    }
}

QLabel* GreenLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet("color: green;");
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Makes the tree view a flat list of whole rows with one selection at a time. The view does not
// own the model; its parent does.
QTreeView* ListView(QWidget* parent, const char* name, QStandardItemModel* model) {
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFont(QApplication::font("QAbstractItemView"));
    return view;
}

// Editing is switched off per item, which leaves room for a tick box: the user can still tick an
// item that is not editable.
QStandardItem* Cell(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// A stored text shown, its bytes kept for StoredText.
QStandardItem* StoredCell(const std::string& text) {
    QStandardItem* item = Cell(platform::StoredTextToQString(text));
    item->setData(QByteArray::fromStdString(text), StoredRole);
    return item;
}

// An item without the role gives an empty string.
std::string StoredText(const QVariant& data) { return data.toByteArray().toStdString(); }

// The selected combo item's path; "" when none is selected.
QString SelectedPath(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? QString() : combo->currentData(PathRole).toString();
}

}  // namespace

// Walks the header field by field, then takes the message text. Both results are emptied first, so
// they hold what this one message gives, sorted ignoring case.
void TfrmSendComplaintMessage::CollectAddresses(const TMessageRecord& message, std::vector<TFoundAddress>& addresses,
                                                std::vector<std::string>& domains) {
    addresses.clear();
    domains.clear();
    TStringList found;
    // A field: a line holding ": " with the lines without one that follow,
    // appended as they stand.
    auto handleField = [&](const std::string& name, const std::string& text) {
        const std::string value = GetHeaderLineValue(text);
        if (value.empty()) return;
        // Received fields are analysed separately because they name hosts as well as addresses.
        // The hosts go straight to the domains; the countries are not used here.
        if (platform::SameText(name, "Received")) {
            TStringList hosts, countries;
            AnalyzeReceivedField(HeaderTypeReceived, value, found, hosts, countries);
            for (const std::string& host : hosts) AddDomain(domains, host);
        } else {
            ExtractAddressesByName(name, value, found, true, true);
        }
        AddFoundAddresses(found, name, addresses, domains);
    };
    std::string fieldName, fieldText;
    bool inField = false;
    size_t start = 0;
    const std::string& header = message.header;
    // An end of text without a line break counts as a line end, and start then passes the size and
    // stops the loop. For "A: 1\nB: 2", 9 characters long, start goes 0, 5, 10. An empty header
    // gives one empty line and no field.
    while (start <= header.size()) {
        size_t end = header.find('\n', start);
        if (end == std::string::npos) end = header.size();
        std::string line = header.substr(start, end - start);
        // Lines ending in CR LF and in LF are treated alike; a carriage return left here would end
        // up inside the joined field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(": ") != std::string::npos) {
            // A field is complete only when the next one begins, so the previous one is handled
            // before its name and text are replaced.
            if (inField) handleField(fieldName, fieldText);
            inField = true;
            fieldName = GetHeaderLineName(line);
            fieldText = line;
        } else if (inField) {
            fieldText += line;
        }
        start = end + 1;
    }
    // No further field line follows the last field, so it is handled here; without this its
    // addresses would be lost.
    if (inField) handleField(fieldName, fieldText);

    ExtractAddressesByType(HeaderTypeMessageText, message.GetAllPartsText(), found, true, true);
    // Coming after the header, an address found in both places has its MessageText entry before
    // the ones from the header fields.
    AddFoundAddresses(found, MessageTextSource, addresses, domains);
}

// The false says that the request is not a check of the account as well.
TfrmSendComplaintMessage::TfrmSendComplaintMessage(QWidget* owner, int32_t accountId, int32_t recordPos)
    : TMessageRequestDialog(owner, accountId, recordPos, false, HelpContext) {
    setObjectName("frmSendComplaintMessage");
    setWindowTitle(platform::LoadQStr(sComplain));

    pgctrSelectEmailAddress = new QTabWidget(this);
    pgctrSelectEmailAddress->setObjectName("pgctrSelectEmailAddress");
    // The pages are made without a parent; addTab gives them to the tab widget, which then owns
    // them.
    tbshtDomain = new QWidget;
    tbshtDomain->setObjectName("tbshtDomain");
    tbshtUser = new QWidget;
    tbshtUser->setObjectName("tbshtUser");
    pgctrSelectEmailAddress->addTab(tbshtDomain, platform::LoadQStr(sDomain));
    pgctrSelectEmailAddress->addTab(tbshtUser, platform::LoadQStr(sEmailAddressTab));

    lblDomainTitle = GreenLabel(tbshtDomain, "lblDomainTitle", platform::LoadQStr(s1PleaseSelectADomainKeyD));
    lstDomain = new QListWidget(tbshtDomain);
    lstDomain->setObjectName("lstDomain");
    lblDomainTitle->setBuddy(lstDomain);
    lblAdminTitle = GreenLabel(tbshtDomain, "lblAdminTitle",
                               platform::LoadQStr(s2PleaseSelectTheEmailAddressesOfKeyE));
    clbAdmin = new QListWidget(tbshtDomain);
    clbAdmin->setObjectName("clbAdmin");
    lblAdminTitle->setBuddy(clbAdmin);
    // These become the part before the "@" when btnAddClick joins them with the chosen domain.
    // They start unticked, so the user has to choose at least one before Add is enabled.
    for (const char* name : {"abuse", "postmaster", "webmaster"}) {
        auto* item = new QListWidgetItem(QString::fromLatin1(name), clbAdmin);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lblDomainMessageTypeTitle = GreenLabel(tbshtDomain, "lblDomainMessageTypeTitle",
                                           platform::LoadQStr(s3PleaseSelectOneTypeOfComplaintKeyC));
    cboDomainMessageType = new QComboBox(tbshtDomain);
    cboDomainMessageType->setObjectName("cboDomainMessageType");
    lblDomainMessageTypeTitle->setBuddy(cboDomainMessageType);
    lblDomainAddPrompt = GreenLabel(tbshtDomain, "lblDomainAddPrompt",
                                    platform::LoadQStr(s4ClickAddToPrepareTheComplaints));

    // The first column holds the source and the tick box, the second the address with its bytes.
    addressModel_ = new QStandardItemModel(0, 2, this);
    addressModel_->setHorizontalHeaderLabels({platform::LoadQStr(sFromColumn), platform::LoadQStr(sEmailAddressTab)});
    lblEmailAddressTitle =
        GreenLabel(tbshtUser, "lblEmailAddressTitle", platform::LoadQStr(s1PleaseSelectEmailAddressesKeyE));
    lvwEmailAddress = ListView(tbshtUser, "lvwEmailAddress", addressModel_);
    lvwEmailAddress->setColumnWidth(0, 150);
    lblEmailAddressTitle->setBuddy(lvwEmailAddress);
    lblUserMessageTypeTitle = GreenLabel(tbshtUser, "lblUserMessageTypeTitle",
                                         platform::LoadQStr(s2PleaseSelectOneTypeOfComplaintKeyC));
    cboUserMessageType = new QComboBox(tbshtUser);
    cboUserMessageType->setObjectName("cboUserMessageType");
    lblUserMessageTypeTitle->setBuddy(cboUserMessageType);
    lblUserAddPrompt = GreenLabel(tbshtUser, "lblUserAddPrompt",
                                  platform::LoadQStr(s3ClickAddToPrepareTheComplaints));

    // The columns are recipient, description and template path. The third is hidden in the view
    // but needed: AddRecipientItem compares it and btnSendClick puts it into the request.
    complaintsModel_ = new QStandardItemModel(0, 3, this);
    complaintsModel_->setHorizontalHeaderLabels(
        {platform::LoadQStr(sRecipient), platform::LoadQStr(sMessage), QString()});
    lvwComplaints = ListView(this, "lvwComplaints", complaintsModel_);
    lvwComplaints->setColumnWidth(0, 150);
    lvwComplaints->setColumnHidden(2, true);

    btnAdd = Button(this, "btnAdd", platform::LoadQStr(sAddKeyA));
    btnRemove = Button(this, "btnRemove", platform::LoadQStr(sRemoveKeyR));
    btnSend = Button(this, "btnSend", platform::LoadQStr(sSendKeyS));
    btnSend->setDefault(true);
    btnCancel = Button(this, "btnCancel", platform::LoadQStr(sCancel));
    btnHelp = Button(this, "btnHelp", platform::LoadQStr(sHelpKeyH));

    auto* domainPage = new QVBoxLayout(tbshtDomain);
    domainPage->addWidget(lblDomainTitle);
    domainPage->addWidget(lstDomain, 1);
    domainPage->addWidget(lblAdminTitle);
    domainPage->addWidget(clbAdmin);
    // Room for three rows, the frame above and below, and 4 pixels more: rows of 18 with a frame
    // of 1 give 60. The names must already be in the list, since an empty one has no row height to
    // ask for.
    clbAdmin->setMaximumHeight(clbAdmin->sizeHintForRow(0) * 3 + 2 * clbAdmin->frameWidth() + 4);
    domainPage->addWidget(lblDomainMessageTypeTitle);
    domainPage->addWidget(cboDomainMessageType);
    domainPage->addWidget(lblDomainAddPrompt);
    auto* userPage = new QVBoxLayout(tbshtUser);
    userPage->addWidget(lblEmailAddressTitle);
    userPage->addWidget(lvwEmailAddress, 1);
    userPage->addWidget(lblUserMessageTypeTitle);
    userPage->addWidget(cboUserMessageType);
    userPage->addWidget(lblUserAddPrompt);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(btnAdd);
    listButtons->addWidget(btnRemove);
    listButtons->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgctrSelectEmailAddress, 3);
    layout->addLayout(listButtons);
    layout->addWidget(lvwComplaints, 1);
    layout->addLayout(buttons);
    resize(460, 560);

    {
        // Read whole, because the addresses come from the header and from the text. The block ends
        // the inbox object's life before the lists are filled.
        TInboxFile inbox(AccountId);
        inbox.ReadAt(message_, ReadEverything, RecordPos);
    }
    // Needs message_ and the widgets. It runs before the signals are connected, so filling the
    // lists does not update the buttons item by item; Init does that once at its end.
    Init();

    connect(clbAdmin, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(lstDomain, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(cboDomainMessageType, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(cboUserMessageType, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    // Ticking an address changes its item, which is how a tick reaches the Add button.
    connect(addressModel_, &QStandardItemModel::itemChanged, this, [this] { UpdateButtons(); });
    // The view got this selection model together with its model. Setting another model on the view
    // would replace it, and this connection would have to be made again.
    connect(lvwComplaints->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    connect(pgctrSelectEmailAddress, &QTabWidget::currentChanged, this, [this] { pgctrSelectEmailAddressChange(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

// The buttons come last, as their state depends on the template and domain that the two fills
// select.
void TfrmSendComplaintMessage::Init() {
    FillComplaintTemplates();
    FillAddressLists();
    UpdateButtons();
}

// Both pages offer the same templates but have a default of their own in the settings. The path is
// kept as item data, the description is what the user sees.
void TfrmSendComplaintMessage::FillComplaintTemplates() {
    for (const TComplaintsFileInfo& info : GetComplaintsFileInfos()) {
        const QString description = platform::StoredTextToQString(info.Description);
        const QString path = platform::StoredTextToQString(info.FileName);
        cboDomainMessageType->addItem(description, path);
        cboUserMessageType->addItem(description, path);
    }
    TSettings settings;
    // A combo selects the first item added to it, so that choice is cleared before the stored
    // default is looked up. While the index is -1, Add stays disabled on that page.
    cboDomainMessageType->setCurrentIndex(-1);
    cboUserMessageType->setCurrentIndex(-1);
    SelectComboItemByObjectString(
        cboDomainMessageType, platform::StoredTextToQString(settings.GetDefaultComplainToAdminMessageFilePathName()));
    SelectComboItemByObjectString(
        cboUserMessageType, platform::StoredTextToQString(settings.GetDefaultComplainToUserMessageFilePathName()));
}

// Moves the results of CollectAddresses into the two pages in their sorted order. The local
// vectors are not needed afterwards, since the items keep the bytes.
void TfrmSendComplaintMessage::FillAddressLists() {
    std::vector<TFoundAddress> addresses;
    std::vector<std::string> domains;
    CollectAddresses(message_, addresses, domains);
    for (const std::string& domain : domains) {
        auto* item = new QListWidgetItem(platform::StoredTextToQString(domain), lstDomain);
        item->setData(StoredRole, QByteArray::fromStdString(domain));
    }
    // The first domain in sorted order is preselected; without any, nothing is selected and Add
    // stays disabled on the domain page.
    if (lstDomain->count() > 0) lstDomain->setCurrentRow(0);
    for (const TFoundAddress& found : addresses) {
        QStandardItem* source = Cell(platform::StoredTextToQString(found.source));
        // The tick box sits on the source cell, so btnAddClick looks for it in column 0 and takes
        // the address from column 1.
        source->setCheckable(true);
        source->setCheckState(Qt::Unchecked);
        addressModel_->appendRow({source, StoredCell(found.address)});
    }
}

// Add depends on the page in front: the domain page needs a domain, a ticked mailbox and a
// template, the other page a ticked address and a template. Choices on the hidden page do not
// count.
void TfrmSendComplaintMessage::UpdateButtons() {
    if (pgctrSelectEmailAddress->currentWidget() == tbshtDomain) {
        btnAdd->setEnabled(!lstDomain->selectedItems().isEmpty() && AnyCheckListBoxItemChecked(clbAdmin) &&
                           cboDomainMessageType->currentIndex() >= 0);
    } else {
        btnAdd->setEnabled(AnyListItemChecked(addressModel_) && cboUserMessageType->currentIndex() >= 0);
    }
    btnRemove->setEnabled(lvwComplaints->selectionModel()->hasSelection());
    // Send takes the whole list, so it asks for rows and not for a selection.
    btnSend->setEnabled(complaintsModel_->rowCount() > 0);
}

// Adds a complaint unless the list already has one with the same recipient and the same template
// path, compared with SameText. The same recipient with another template is a new row.
void TfrmSendComplaintMessage::AddRecipientItem(const std::string& recipient, const QString& description,
                                                const QString& path) {
    const std::string pathText = path.toStdString();
    for (int row = 0; row < complaintsModel_->rowCount(); ++row) {
        // Compares the stored bytes of the recipient, not the shown text, because those bytes are
        // what btnSendClick hands on.
        if (platform::SameText(StoredText(complaintsModel_->item(row, 0)->data(StoredRole)), recipient) &&
            platform::SameText(complaintsModel_->item(row, 2)->text().toStdString(), pathText))
            return;
    }
    complaintsModel_->appendRow({StoredCell(recipient), Cell(description), Cell(path)});
}

void TfrmSendComplaintMessage::btnAddClick() {
    // The conditions checked in UpdateButtons hold for the rest of the method, so it must have run
    // after the last change of a choice.
    if (!btnAdd->isEnabled()) return;
    if (pgctrSelectEmailAddress->currentWidget() == tbshtDomain) {
        const QList<QListWidgetItem*> selected = lstDomain->selectedItems();
        if (selected.isEmpty()) return;
        const std::string domain = StoredText(selected.first()->data(StoredRole));
        for (int i = 0; i < clbAdmin->count(); ++i) {
            const QListWidgetItem* item = clbAdmin->item(i);
            if (item->checkState() != Qt::Checked) continue;
            AddRecipientItem(item->text().toStdString() + "@" + domain, cboDomainMessageType->currentText(),
                             SelectedPath(cboDomainMessageType));
        }
    } else {
        for (int row = 0; row < addressModel_->rowCount(); ++row) {
            // The ticks stay after adding. A second click with the same template adds nothing,
            // because AddRecipientItem finds the rows; with another template it adds them again
            // for that one.
            if (addressModel_->item(row, 0)->checkState() != Qt::Checked) continue;
            AddRecipientItem(StoredText(addressModel_->item(row, 1)->data(StoredRole)),
                             cboUserMessageType->currentText(), SelectedPath(cboUserMessageType));
        }
    }
    RefreshListView(lvwComplaints);
    UpdateButtons();
}

void TfrmSendComplaintMessage::btnRemoveClick() {
    const QModelIndexList rows = lvwComplaints->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // The view allows a single selected row, so the first is the one. Its number is kept because
    // the index is no longer valid once the row is removed.
    const int row = rows.first().row();
    complaintsModel_->removeRow(row);
    // The row now at that place, else the last one, else none.
    const int next = std::min(row, complaintsModel_->rowCount() - 1);
    // With three rows, removing row 2 selects row 1, and removing row 0 selects the new row 0.
    // Removing the sole row gives -1, and nothing is selected.
    if (next >= 0)
        lvwComplaints->selectionModel()->setCurrentIndex(
            complaintsModel_->index(next, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    RefreshListView(lvwComplaints);
    UpdateButtons();
}

// Makes one entry per row, all for the same message, and accepts after the last, so the caller
// finds the complete request in CheckAccountParas. The dialog itself sends nothing.
void TfrmSendComplaintMessage::btnSendClick() {
    for (int row = 0; row < complaintsModel_->rowCount(); ++row) {
        checking::TSendComplaintMessagePara entry;
        entry.isError = 0;
        entry.inboxPosition = RecordPos;
        // The recipient comes from the kept bytes, the template path from the text of the hidden
        // column.
        entry.recipient = StoredText(complaintsModel_->item(row, 0)->data(StoredRole));
        entry.templatePath = complaintsModel_->item(row, 2)->text().toStdString();
        checkAccountParas_.AddSendComplaintMessage(entry);
    }
    accept();
}

void TfrmSendComplaintMessage::pgctrSelectEmailAddressChange() {
    // The list is refreshed the first time its page comes to the front; the flag keeps later
    // visits from repeating it.
    if (pgctrSelectEmailAddress->currentWidget() == tbshtUser && !userPageShown_) {
        userPageShown_ = true;
        RefreshListView(lvwEmailAddress);
    }
    // Needed on every change of page, because Add follows the choices of the page in front.
    UpdateButtons();
}

}  // namespace filterui
