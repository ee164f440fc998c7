#pragma once
// The busy cursor for the life of an object of the window's commands,
// restored also when the command fails.
#include "records/CommonProcs.h"

class TBusyCursorScope {
public:
    TBusyCursorScope() { SetBusyCursor(true); }
    ~TBusyCursorScope() { SetBusyCursor(false); }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;
};
