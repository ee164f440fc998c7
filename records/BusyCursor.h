#pragma once
// The busy cursor for the life of a scope.
#include "records/CommonProcs.h"

// Shows the busy cursor while it lives; restored also when the scope is
// left by an exception.
class TBusyCursorScope {
public:
    TBusyCursorScope() { SetBusyCursor(true); }
    ~TBusyCursorScope() { SetBusyCursor(false); }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;
};
