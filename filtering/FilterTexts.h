#pragma once

namespace filtering {

// String-table entries of the filters' names, conditions and descriptions.
// An entry marked as a list is the first of consecutive entries read by code.

enum TFilterText : int {
    sConditionNames = 1132,       // list: conditions 0 to 14
    sEquals = 1136,
    sShapeConditionNames = 1148,  // list: conditions 15 to 17
    // Lists in steps of two: greater, greater or equal, less, less or equal.
    sComparisonNames = 1151,
    sDateComparisonNames = 1152,
    sBetween = 1179,
    sActionNames = 1180,      // list: actions 0 to 6
    sComplainToNames = 1187,  // list: the five complaint recipients
    sPriorityNames = 1201,    // list: priorities 0 to 4
    sCcHeader = 1208,
    sErrorsToHeader = 1209,
    sFromHeader = 1210,
    sMessageIdHeader = 1211,
    sReceivedHeader = 1212,
    sReplyToHeader = 1213,
    sReturnPathHeader = 1214,
    sSenderHeader = 1215,
    sXComplainToHeader = 1217,
    sNamedBetween = 1221,
    sCategoryListNames = 1227,  // list: the plural names of categories 0 to 8
    sMessageTextHeading = 1250,
    sHeaderHeading = 1251,
    sAttachmentHeading = 1252,
    sUserIs = 1260,
    sDomainIs = 1261,
    sMailingListIs = 1262,
    sContainsCountryCode = 1292,
    sCategoryNames = 1303,  // list: categories 0 to 8
    sSendersUser = 1318,
    sSendersDomain = 1319,
    sDescriptionPair = 1320,
    sFriendCategoryNames = 1321,     // list: categories 9 to 11
    sCheckCategoryNames = 1324,      // list: categories 64 to 69
    sPriorityComparisonNames = 1330,  // list: conditions 18 to 21 of priorities
    sNamedWildcardCondition = 1369,
    sNamedCondition = 1393,
    sCondition = 1395,
    sWildcardCondition = 1396,
    sBetweenValues = 1397,
    sNamedConditionOnly = 1398,
    sQuotedValue = 1399,
    sFromUser = 1400,
    sFromDomain = 1401,
    sFromMailingList = 1402,
    sCannotReadCountries = 3320,
    sDamagedCountries = 3321,
    sDamagedCountriesOneKept = 3332,
    sDamagedCountriesDefaults = 3343,
    sFileInUseTryAgain = 3326,
    sWaitingPlugInRefused = 3327,
    sWaitingPlugInRefusedKept = 3328,
    // The friends import wizard.
    sImportFriendsEmailAddresses = 2400,
    sSelectAddressBookType = 2401,
    sAddressBookOutlookExpressKeyO = 2402,
    sAddressBookWabFileKeyW = 2403,
    sAddressBookCsvFileKeyS = 2404,
    sAddressBookTxtFileKeyT = 2405,
    sAddressBookBackupFileKeyF = 2406,
    sImportedFriendsAddresses = 2407,
    sAddressSourceUnreadable = 2408,
    sNoAddressToImport = 2409,
    sImportCloseKeyC = 2410,
    sImportNextKeyN = 2411,
};

}  // namespace filtering
