#pragma once
// Format-style text filling: "%s", "%d", "%u", "%x", "%f", "%e", "%g", "%n",
// with an optional argument index ("%0:s", "%1:d"), left alignment ("-"),
// width and precision; "%%" is a percent sign. A placeholder without an
// argument of a fitting kind is left out; the text never fails to format.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace platform {

class TFormatArg {
public:
    TFormatArg(int v) : value_(static_cast<int64_t>(v)) {}
    TFormatArg(long v) : value_(static_cast<int64_t>(v)) {}
    TFormatArg(long long v) : value_(static_cast<int64_t>(v)) {}
    TFormatArg(unsigned v) : value_(static_cast<int64_t>(v)) {}
    TFormatArg(unsigned long v) : value_(static_cast<int64_t>(v)) {}
    TFormatArg(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
    TFormatArg(double v) : value_(v) {}
    TFormatArg(const char* v) : value_(std::string(v ? v : "")) {}
    TFormatArg(std::string v) : value_(std::move(v)) {}

    const std::variant<int64_t, double, std::string>& Value() const { return value_; }

private:
    std::variant<int64_t, double, std::string> value_;
};

std::string Format(const std::string& format, std::initializer_list<TFormatArg> args);

}  // namespace platform
