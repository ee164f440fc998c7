#pragma once
// Text tests for IP addresses.
#include <string>

namespace platform {

// A dotted IPv4 address: exactly four fields, each one to three decimal
// digits with a value from 0 to 255 ("10.0.0.1"; not "1.2.3", "1.2.3.256",
// "1..2.3" or "1.2.3.4.5").
bool IsValidIp(const std::string& text);

}  // namespace platform
