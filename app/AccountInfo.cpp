#include "app/AccountInfo.h"

TInboxFile* TAccountInfo::GetInboxFile() {
    if (Id < 0) return nullptr;
    if (!Inbox) Inbox = std::make_unique<TInboxFile>(Id);
    return Inbox.get();
}
