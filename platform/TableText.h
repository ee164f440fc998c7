#pragma once
// A text of the string table for a control or a window title.
#include <QString>

#include "platform/QtText.h"
#include "platform/StringTable.h"

namespace platform {

inline QString LoadQStr(int id) { return StoredTextToQString(LoadStr(id)); }

}  // namespace platform
