/*
 * Turns a caught exception into log text through records::FailureText.
 */
#include "checking/ExceptionText.h"

#include "records/Log.h"

namespace checking {

std::string ExceptionText(std::exception_ptr failure) { return records::FailureText(failure); }

}  // namespace checking
