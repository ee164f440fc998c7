#include "checking/MainWindowServices.h"

#include <atomic>

namespace checking {

namespace {
std::atomic<TMailStateServices*> mailState{nullptr};
std::atomic<TLogServices*> log{nullptr};
std::atomic<TNewMailServices*> newMail{nullptr};
std::atomic<TCheckLimitServices*> checkLimits{nullptr};
}  // namespace

TMailStateServices* MailStateServices() { return mailState.load(); }
TLogServices* LogServices() { return log.load(); }
TNewMailServices* NewMailServices() { return newMail.load(); }
TCheckLimitServices* CheckLimitServices() { return checkLimits.load(); }

void SetWindowServices(const TWindowServiceRoles& services) {
    mailState.store(services.mailState);
    log.store(services.log);
    newMail.store(services.newMail);
    checkLimits.store(services.checkLimits);
}

}  // namespace checking
