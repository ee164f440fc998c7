/*
 * Keeps one pointer per window role, null until SetWindowServices fills it, for the getters to
 * hand out.
 */
#include "checking/MainWindowServices.h"

#include <atomic>

#include "checking/InboxUpdates.h"

namespace checking {

namespace {
std::atomic<TMailStateServices*> mailState{nullptr};
std::atomic<TLogServices*> log{nullptr};
std::atomic<TNewMailServices*> newMail{nullptr};
std::atomic<TCheckLimitServices*> checkLimits{nullptr};
}  // namespace

// The account id is not needed, since the inbox object and position identify the record.
bool TMailStateServices::SetKillPending(int32_t, filtering::TInboxFile& inbox, int32_t position, uint16_t bits) {
    return TInboxUpdates::SetKillPending(inbox, position, bits);
}

TMailStateServices* MailStateServices() { return mailState.load(); }
TLogServices* LogServices() { return log.load(); }
TNewMailServices* NewMailServices() { return newMail.load(); }
TCheckLimitServices* CheckLimitServices() { return checkLimits.load(); }

// The services are not owned here. Default-constructed roles reset all four pointers to null.
void SetWindowServices(const TWindowServiceRoles& services) {
    mailState.store(services.mailState);
    log.store(services.log);
    newMail.store(services.newMail);
    checkLimits.store(services.checkLimits);
}

}  // namespace checking
