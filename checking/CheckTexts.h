#pragma once
// String-table entries of the check worker's log lines and summaries.

namespace checking {

enum TCheckText : int {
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
    sUidlStoreFailed = 1464,
    sFailureCause = 1465,
    sServerReply = 1466,
    sServerRefused = 1467,
    sUnableToWrite = 1720,
};

}  // namespace checking
