#pragma once

namespace records {

// String-table entries of the stored data's messages and of the questions
// shared by the windows that edit it.

enum TRecordText : int {
    sConfirm = 1108,
    sComplainTo = 1194,
    sSendErrorTo = 1195,
    sReplaceSimilarFilter = 1196,
    sSimilarFilterExists = 1198,
    sOutOfFileHandles = 1317,
    sKillByForceWarning = 1370,
    sCannotOpenFile = 1371,
    sUnableToWriteFile = 1720,
    // The file and the system's reason.
    sUnableToWriteFileBecause = 3350,
    sCannotStartWithSession = 1721,
    sCannotStopStartWithSession = 1722,
    sCannotCreateFile = 1750,
    sPathTooLong = 1790,
    sCannotOpenFileBecause = 1791,
    sDamagedFileKeptRecords = 3310,
    // Several files' notices in one box: the program, how many.
    sDamagedFiles = 3353,
    // The accounts file kept no account: the file, its copy, the program.
    sDamagedAccountsNoneRead = 3354,
    sDamagedFileKeptOneRecord = 3330,
    sDamagedFileDefaults = 3311,
    sDamagedFileRepaired = 3312,
    sDamagedFileLeft = 3313,
    sDamagedNoCopy = 3314,
    sCannotReadSettingsFile = 3315,
    sDamagedSettingsFile = 3316,
    sDamagedSettingsFileOneKept = 3331,
    sProgramEnds = 3317,
    // The program's own file could not be opened: the folder, why, the file.
    sProgramEndsOnFolder = 3318,
    // A file of the data folder could not be synced: the folder, why, the file.
    sProgramEndsOnSync = 3319,
    sOpenCheckStopped = 3341,
    sUnexpectedFailure = 3342,
    sCannotCreateFolder = 1796,
    sHelpFileMissing = 1797,
    sCannotShowHelp = 1798,
    // The buttons of the wizards' frame.
    sWizardBackKeyB = 2420,
    sWizardNextKeyN = 2421,
    sWizardCancel = 2422,
    sWizardHelpKeyH = 2423,
};

}  // namespace records
