#include "checking/DialUp.h"

#include "checking/RASManager.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"

using records::TBusyCursorScope;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;

namespace checking {

bool Dial(const TGeneralAccountProperties& properties, bool& hangUpAfterwards, bool use) {
    if (!use || properties.ConnectionType != 1 || !properties.DialUpIfNotConnected || properties.DialUpEntry.empty()) {
        hangUpAfterwards = false;
        return false;
    }
    if (DialUpManager) {
        TBusyCursorScope busy;
        if (properties.UseOwnDialUpCredentials)
            DialUpManager->Dial(TRASEntry(properties.DialUpEntry, properties.DialUpUserName, properties.DialUpPassword));
        else
            DialUpManager->DialByName(properties.DialUpEntry);
    }
    hangUpAfterwards = properties.AutoHangUp;
    return true;
}

bool DialDefaultConnection(bool& hangUpAfterwards) {
    hangUpAfterwards = false;
    if (!DialUpManager || !DialUpManager->IsUsable() || DialUpManager->IsConnected()) return false;
    TDefaultAccountPropertiesRecord record;
    {
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(record);
    }
    return Dial(record.General, hangUpAfterwards, true);
}

}  // namespace checking
