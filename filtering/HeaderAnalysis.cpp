#include "filtering/HeaderAnalysis.h"

#include "platform/HeaderList.h"
#include "platform/IpAddress.h"

namespace filtering {

bool IsDigitsAndDots(const std::string& token) {
    if (token.empty()) return false;
    for (char c : token)
        if (c != '.' && (c < '0' || c > '9')) return false;
    return true;
}

bool IsIpAddressToken(const std::string& token) {
    size_t end = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) ++end;  // past the dot
        end = token.find('.', end);
        if (end == std::string::npos) {
            if (field < 3) return false;
            end = token.size();
        }
    }
    return platform::IsValidIp(token.substr(0, end));
}

std::string GetFileNameParameter(const std::string& text) {
    static const std::string kParameter = "filename=";
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    size_t at = lower.find(kParameter);
    if (at == std::string::npos) return std::string();
    std::string value = text.substr(at + kParameter.size());
    size_t semicolon = value.find(';');
    if (semicolon != std::string::npos) value.resize(semicolon);
    value = platform::TrimText(value);
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.erase(0, 1);
    if (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.pop_back();
    value = platform::TrimText(value);
    size_t separator = value.find_last_of("\\/:");
    if (separator != std::string::npos) value.erase(0, separator + 1);
    return value;
}

}  // namespace filtering
