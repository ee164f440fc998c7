#pragma once
// The message of a caught exception, for a log line.
#include <exception>
#include <string>

namespace checking {

// The exception's what(); "unknown error" for one that is no std::exception,
// or for none.
std::string ExceptionText(std::exception_ptr failure);

}  // namespace checking
