#include "checking/FilterEngineCalls.h"

#include <mutex>

#include "filtering/FiltersFile.h"
#include "filtering/MessageRecord.h"

namespace checking {

namespace {
std::mutex hookLock;
TCheckFilters::TVerdictHook verdictHook;
}  // namespace

struct TCheckFilters::TImpl {
    TFiltersFile file;
};

namespace {
// The evaluation of the filters file on one message. Until the engine's
// evaluation is part of the build, no filter decides (255).
uint8_t EvaluateFilters(TFiltersFile& /*file*/, const TMessageRecord& /*record*/, const std::string& /*lowerAddress*/,
                        int32_t& /*filterId*/, std::string& reason, uint16_t& /*recipients*/,
                        const std::array<bool, 9>& /*categoryActive*/) {
    reason.clear();
    return 255;
}
}  // namespace

TCheckFilters::TCheckFilters() : impl_(std::make_unique<TImpl>()) {}
TCheckFilters::~TCheckFilters() = default;

uint8_t TCheckFilters::FilterMessage(const TMessageRecord& record, const std::string& lowerAddress,
                                     int32_t& filterId, std::string& reason, uint16_t& recipients,
                                     const std::array<bool, 9>& categoryActive) {
    TVerdictHook hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = verdictHook;
    }
    if (hook) return hook(record, filterId, reason, recipients);
    return EvaluateFilters(impl_->file, record, lowerAddress, filterId, reason, recipients, categoryActive);
}

// The country match. Until the country list is part of the build, no country matches.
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
