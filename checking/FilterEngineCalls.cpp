#include "checking/FilterEngineCalls.h"

#include <mutex>

#include "filtering/MessageRecord.h"

namespace checking {

namespace {
std::mutex hookLock;
TCheckFilters::TVerdictHook verdictHook;
}  // namespace

// The filters file and its evaluation are not part of this build yet: until
// they are, no filter decides (255) and no country matches.
struct TCheckFilters::TImpl {};

TCheckFilters::TCheckFilters() : impl_(std::make_unique<TImpl>()) {}
TCheckFilters::~TCheckFilters() = default;

uint8_t TCheckFilters::FilterMessage(const TMessageRecord& record, const std::string& /*lowerAddress*/,
                                     int32_t& filterId, std::string& reason, uint16_t& recipients,
                                     const std::array<bool, 9>& /*categoryActive*/) {
    TVerdictHook hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = verdictHook;
    }
    if (hook) return hook(record, filterId, reason, recipients);
    reason.clear();
    return 255;
}

bool TCheckFilters::ContainsCountryCode(const std::string& /*selectedCodes*/,
                                        const std::vector<std::string>& /*countries*/, std::string& reason) {
    reason.clear();
    return false;
}

void TCheckFilters::SetVerdictHook(TVerdictHook hook) {
    std::lock_guard<std::mutex> guard(hookLock);
    verdictHook = std::move(hook);
}

}  // namespace checking
