#pragma once
// String-table entries of the check worker's log lines and summaries.

namespace checking {

enum TCheckText : int {
    sStartChecking = 1055,
    sStartClearingInbox = 1082,
    sStartKilling = 1089,
    sStartComplaints = 1277,
    sStartForwarding = 1302,
    sConnecting = 1057,
    sConnectFailedOf = 1058,
    sConnectFailed = 1059,
    sLoggingOn = 1060,
    sLogOnFailedOf = 1061,
    sLogOnFailed = 1062,
    sCheckedNew = 1066,
    sNoNewMail = 1067,
    sKilledCount = 1068,
    sGettingNumbers = 1075,
    sGettingNumbersFailed = 1076,
    sMessagesInAccount = 1077,
    sRetrieving = 1078,
    sRetrievingFailed = 1079,
    sKilling = 1080,
    sKillingFailed = 1081,
    sNewMailPromptLine = 1121,
    sUidlFailed = 1130,
    sSizeFailed = 1131,
    sComplaintsSent = 1269,
    sErrorsSent = 1270,
    sConnectingOutgoing = 1278,
    sConnectingOutgoingFailed = 1279,
    sLoggingOnOutgoing = 1280,
    sLoggingOnOutgoingFailed = 1281,
    sForwardedCount = 1295,
    sReportSpamSubject = 1386,
    sRetryKillDone = 1392,
    sSendingThroughRelay = 1408,
    sSendingThroughRelayFailed = 1409,
    sCheckCouldNotStart = 1460,
    sConnectionLost = 1461,
    sDuplicateUidl = 1462,
    sAttachmentsFailed = 1463,
    // The same with the file and the system's reason.
    sAttachmentsFailedBecause = 3356,
    sUidlStoreFailed = 1464,
    sFailureCause = 1465,
    sServerReply = 1466,
    sServerRefused = 1467,
    // The counts' texts for a count of 1.
    sCheckedNewOne = 1470,
    sKilledCountOne = 1471,
    sMessagesInAccountOne = 1472,
    sNewMailPromptLineOne = 1473,
    sComplaintsSentOne = 1474,
    sErrorsSentOne = 1475,
    sForwardedCountOne = 1476,
    // Why a log-on was refused, when the server or the connection says so:
    // the account tab's line, then the all-accounts line.
    sLogOnDelay = 1480,
    sLogOnDelayOf = 1481,
    sLogOnInUse = 1482,
    sLogOnInUseOf = 1483,
    sLogOnSysTemp = 1484,
    sLogOnSysTempOf = 1485,
    sLogOnSysPerm = 1486,
    sLogOnSysPermOf = 1487,
    sLogOnAuth = 1488,
    sLogOnAuthOf = 1489,
    sLogOnNoApop = 1490,
    sLogOnNoApopOf = 1491,
    sLogOnClosed = 1492,
    sLogOnClosedOf = 1493,
    sInboxFull = 1497,
    // The records a session's deletions would go with are gone: no QUIT.
    sRecordsGoneNoQuit = 1500,
    // The records a session's deletions would go with are not on the disk: no QUIT.
    sRecordsNotSyncedNoQuit = 1501,
    // A write of the inbox or the UIDL store failed at the system: the check stores no more.
    sStoreFailedStops = 1502,
    // A sync failed before in this run: nothing written since is known to be on the disk.
    sEarlierSyncFailedNoQuit = 1503,
    // The kill marks written after a committed QUIT did not reach the disk.
    sKillMarksNotSynced = 1504,
    // The attachments a check saved did not reach the disk.
    sAttachmentsNotSynced = 1505,
    // After a failed store for lack of room, too little room for the next
    // message: the folder, the free and the needed KB.
    sNoRoomToFetch = 3355,
    // A dial-up connection that a round or an update check could not bring up.
    sDialFailed = 1537,
};

}  // namespace checking
