/*
 * Decides whether account properties call for a dial, runs it through DialUpManager and reports
 * the outcome as a TDialResult. The default connection takes the same path: its record is read
 * from the file and handed to Dial. Both functions clear hangUpAfterwards on entry, so an early
 * return never leaves the caller's old value in it.
 */
#include "checking/DialUp.h"

#include "checking/CheckTexts.h"
#include "checking/MainWindowServices.h"
#include "checking/RASManager.h"
#include "platform/StringTable.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"

using records::TBusyCursorScope;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;

namespace checking {

TDialResult Dial(const TGeneralAccountProperties& properties, bool& hangUpAfterwards, bool use) {
    hangUpAfterwards = false;
    if (!use || properties.ConnectionType != 1 || !properties.DialUpIfNotConnected || properties.DialUpEntry.empty())
        return TDialResult::NotAsked;
    // Stays false without a manager, so a dial that was asked for ends as Failed, not NotAsked.
    bool dialled = false;
    if (DialUpManager) {
        TBusyCursorScope busy;
        if (properties.UseOwnDialUpCredentials)
            dialled = DialUpManager->Dial(
                TRASEntry(properties.DialUpEntry, properties.DialUpUserName, properties.DialUpPassword));
        else
            dialled = DialUpManager->DialByName(properties.DialUpEntry);
    }
    if (!dialled) {
        if (auto* w = LogServices())
            w->AddLog(platform::FmtLoadStr(sDialFailed, {properties.DialUpEntry}), TLogColour::clRed);
        return TDialResult::Failed;
    }
    hangUpAfterwards = properties.AutoHangUp;
    return TDialResult::Dialled;
}

TDialResult DialDefaultConnection(bool& hangUpAfterwards) {
    hangUpAfterwards = false;
    if (!DialUpManager || !DialUpManager->IsUsable() || DialUpManager->IsConnected()) return TDialResult::NotAsked;
    TDefaultAccountPropertiesRecord record;
    {
        // The inner block destroys the file object before Dial starts, so it does not live through
        // the dial.
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(record);
    }
    return Dial(record.General, hangUpAfterwards, true);
}

}  // namespace checking
