#pragma once
// The built-in heuristics: each recognises the mass-mailed messages of one
// e-mail worm. A test gives 3 (kill) after writing its reason and 0
// recipients, or -1 with neither output touched.
#include <cstdint>
#include <string_view>

#include "plugin/FilterDllMessage.h"
#include "plugin/HeaderFieldGetter.h"

namespace plugin {

// fields: a reader over the message header with the common fields read.
int32_t CheckSobigFVirus(const TFilterDllMessage& message, const THeaderFieldGetter& fields, char* reason,
                         uint16_t* recipients);
int32_t CheckNetskyVirus(const TFilterDllMessage& message, const THeaderFieldGetter& fields, char* reason,
                         uint16_t* recipients);

// Reads the text as an integer the way the platform's string-to-integer
// conversion does: leading blanks, an optional sign, then decimal digits, or
// hexadecimal digits after "$", "x" or "0x" (x in either case). False when
// the text does not read so in full or lies outside the 32-bit range
// (hexadecimal up to eight digits wraps, as there).
bool ReadInteger(std::string_view text, int32_t& value);

}  // namespace plugin
