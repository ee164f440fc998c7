#pragma once
// The dialogs that the start-up routine and the main window open, behind one
// interface. The program builds its TProgramDialogs once at start and hands
// it to the start-up routine, which passes it to the window; the window
// tests hand in a double of their own. Each dialog runs on the main thread,
// owned by the given window, through the nested dialogs' runner
// (records/widgets/NestedDialogs.h: modally, with the one nested loop it
// needs, in the program; answered in place in tests); inputs and results are
// plain values.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checking/CheckAccountParas.h"
#include "filterui/FiltersForm.h"
#include "platform/DateTime.h"

class QWidget;

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace app {

class TDialogFactory : public filterui::TFilteringOptionsOpener {
public:
    ~TDialogFactory() override = default;

    // --- Start-up ---
    // The first-use wizard on a fresh installation, without an owner and
    // with cancelling not allowed; whether it imported friends.
    virtual bool FirstUseWizard() = 0;
    // The password prompt before the window is built: whether the user
    // confirmed the program's password.
    virtual bool Login() = 0;

    // --- Mail programs, web pages and imports ---
    // The mail-program and web-page managers: whether they changed entries.
    virtual bool MailProgramManager(QWidget* owner) = 0;
    virtual bool WebpageManager(QWidget* owner) = 0;
    // The automatic mail-program search: the number of programs it added.
    virtual int AutoDetectMailPrograms() = 0;
    // The account import wizard: the ids of the accounts it imported.
    virtual std::vector<int32_t> ImportAccountsWizard(QWidget* owner) = 0;
    // The first-use wizard in import mode (cancelling allowed).
    struct TImportWizardResult {
        bool ProgramsAdded = false;
        std::vector<int32_t> AddedAccountIds;
        bool FriendsImported = false;
    };
    virtual TImportWizardResult ImportWizard(QWidget* owner) = 0;

    // --- Accounts ---
    struct TAccountDialogResult {
        bool Accepted = false;
        int32_t NewAccountId = -1;  // the account the add dialog created
        bool ProgramsChanged = false;
    };
    virtual TAccountDialogResult AddAccount(QWidget* owner) = 0;
    virtual TAccountDialogResult AccountProperties(QWidget* owner, int32_t accountId) = 0;
    // The default account properties: whether the mail programs changed.
    virtual bool DefaultAccountProperties(QWidget* owner) = 0;
    struct TAccountManagerResult {
        std::vector<int32_t> ActivatedIds, DeactivatedIds, UpdatedIds;
        bool ProgramsChanged = false;
    };
    // closeHeldInbox closes the window's open inbox file of an account
    // before the manager deletes it.
    virtual TAccountManagerResult AccountManager(QWidget* owner,
                                                 const std::function<void(int32_t id)>& closeHeldInbox) = 0;

    // --- Options, filters and friends ---
    virtual filterui::TOptionsRunResult Options(QWidget* owner) = 0;
    // The filters dialog (which sorts the filters file as it goes) and what
    // the options it opened saved.
    virtual filterui::TOptionsRunResult Filters(QWidget* owner) = 0;
    virtual void Friends(QWidget* owner) = 0;
    // The friends import wizard: whether it imported addresses.
    virtual bool ImportFriendsWizard(QWidget* owner) = 0;
    // New filter and new friend from a message: whether one was added.
    virtual bool AddFilter(QWidget* owner, const filtering::TMessageRecord& message) = 0;
    virtual bool AddFriend(QWidget* owner, const std::string& sender, const std::string& to) = 0;

    // --- Requests about the stored message at position in the account's inbox ---
    // The complaint, forward and retrieve dialogs: the request for the check
    // manager when the dialog ended with OK, nothing otherwise.
    using TRequest = std::optional<checking::TCheckAccountParas>;
    virtual TRequest Complain(QWidget* owner, int32_t accountId, int32_t position) = 0;
    virtual TRequest ForwardMessage(QWidget* owner, int32_t accountId, int32_t position) = 0;
    virtual TRequest RetrieveMessage(QWidget* owner, int32_t accountId, int32_t position) = 0;

    // --- Updates ---
    // The prompt that tells of a newer version of the program.
    struct TNewVersion {
        uint16_t Major = 0, Minor = 0, Release = 0;
        platform::TDateTime ReleaseDate{};
        std::string DownloadUrl, NewsUrl, ReleaseNotes;
    };
    virtual void NewVersionPrompt(QWidget* owner, const TNewVersion& version) = 0;
    struct TFiltersDownload {
        bool Updates = false;  // download the filter updates
        uint32_t LastNumber = 0, FirstNumber = 0;
        bool PlugIn = false;  // download the plug-in
    };
    // The filter-update download; checksRunning tells it whether checks run.
    virtual void DownloadFiltersUpdates(QWidget* owner, const TFiltersDownload& download,
                                        const std::function<bool()>& checksRunning) = 0;

    // --- File and Help ---
    virtual void Password(QWidget* owner) = 0;
    virtual void About(QWidget* owner) = 0;
};

}  // namespace app
