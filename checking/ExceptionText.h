#pragma once
// The message of a caught exception, for a log line.
#include <exception>
#include <string>

namespace checking {

// The exception's what(); for one that is no std::exception, has no message
// or is none, a sentence that names its class (records::FailureText).
std::string ExceptionText(std::exception_ptr failure);

}  // namespace checking
