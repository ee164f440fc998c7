#pragma once
// String-table entries of the settings windows.

enum TConfigText : int {
    sCopyright = 1353,
};
