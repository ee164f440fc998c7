#pragma once
// The settings a check reads, copied once at the start of a round of checks
// while no check runs, and what a check worker needs of the check manager.
// A worker keeps its own reference to the snapshot it started with, so a
// later round's copy never changes under it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "filtering/FilterKinds.h"
#include "filtering/HtmlFormatMail.h"
#include "records/ComplaintsFile.h"

namespace checking {

class TCheckAccountResults;

struct TCheckSettings {
    // One switch per filter category 0 to 8 ("FilterTypeActive<n>").
    filtering::TFilterCategorySwitches categoryActive{};
    bool neverAutoKillMessage = false;
    // Automatic complaints and error messages are off: "NeverAutoKillMessage"
    // or "NeverAutoSendErrorMessageAndComplain" is on, or no default template
    // has a description.
    bool noComplaints = false;
    bool saveACopyOfKilledMessages = false;
    bool useSMTPRelayWhenComplains = false;
    // 0 none, 1 SOCKS 4, 2 SOCKS 4A, 3 SOCKS 5.
    int mailProxyType = 0;
    std::string mailProxyServer;
    int32_t mailProxyPort = 1080;
    bool mailProxyAuthentication = false;
    std::string mailProxyUsername;
    std::string mailProxyPassword;
    records::TComplaintsFile errorTemplate;
    records::TComplaintsFile userComplaintTemplate;
    records::TComplaintsFile adminComplaintTemplate;
    // Selected country codes, each followed by a comma, and their action.
    std::string countryCodes;
    uint8_t countryAction = 1;
    // The round's HTML-mail markers; none: no text is HTML mail.
    std::shared_ptr<const filtering::THtmlFormatMail> htmlMarkers;
    // Where the accounts' attachment folders live, with a trailing "/".
    std::string accountFolderBase;
    // The causes of failed connects and log-ons also go to "TroubleShooting.log".
    bool troubleShootingLogToFile = false;
};

// The check manager as a worker sees it. Called on the main thread, except
// Settings and GetAccountDirectory, which only read what the manager does
// not change while the worker runs.
class TCheckAccountOwner {
public:
    virtual ~TCheckAccountOwner() = default;
    virtual std::shared_ptr<const TCheckSettings> Settings() const = 0;
    // The account's attachment folder, with a trailing "/".
    virtual std::string GetAccountDirectory(int32_t accountId) const = 0;
    // The worker's end: its results, before the worker object goes. Lets go
    // of the worker before anything in it can raise. Not called for a worker
    // the owner let go of (TCheckAccount::Abandon).
    virtual void CheckAccountFinished(int32_t accountId, const TCheckAccountResults& results) = 0;
};

}  // namespace checking
