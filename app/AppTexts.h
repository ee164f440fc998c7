#pragma once
// String-table entries of the main window and the program's start.

enum TAppText : int {
    sInvalidPassword = 1000,
    sPasswordsDiffer = 1001,
    sNextCheckAt = 1054,
    sUnknownTime = 1106,
    // The new-mail prompt's five positions, in the order of their values.
    sPromptPositions = 1116,
    sAlreadyRunning = 1367,
    sForceStopQuestion = 1391,
    sNeedsDesktopSession = 1800,
};
