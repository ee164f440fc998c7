#include "checking/FilterEngineCalls.h"

#include <mutex>

#include "filtering/CountriesFile.h"
#include "filtering/FiltersFile.h"
#include "filtering/MessageRecord.h"
#include "platform/Locks.h"

using filtering::TFiltersFile;
using filtering::TMessageRecord;

namespace checking {

namespace {
platform::TMutex hookLock;
TCheckFilters::TVerdictHook verdictHook;
}  // namespace

struct TCheckFilters::TImpl {
    TFiltersFile file;
};


TCheckFilters::TCheckFilters() : impl_(std::make_unique<TImpl>()) {}
TCheckFilters::~TCheckFilters() = default;

uint8_t TCheckFilters::FilterMessage(const TMessageRecord& record, const std::string& lowerAddress,
                                     int32_t& filterId, std::string& reason, uint16_t& recipients,
                                     const filtering::TFilterCategorySwitches& categoryActive) {
    TVerdictHook hook;
    {
        std::lock_guard<platform::TMutex> guard(hookLock);
        hook = verdictHook;
    }
    if (hook) return hook(record, filterId, reason, recipients);
    return impl_->file.FilterMessage(record, lowerAddress, filterId, reason, recipients, categoryActive);
}

void TCheckFilters::AddHit(int32_t filterId) {
    // A hit count is a statistic: one that cannot be written is not counted.
    if (!impl_->file.AddHits(filterId, 1)) impl_->file.Stream.Clear();
}

bool TCheckFilters::ContainsCountryCode(const std::string& selectedCodes, const std::vector<std::string>& countries,
                                        std::string& reason) {
    return filtering::ContainsCountryCode(selectedCodes, countries, reason);
}

void TCheckFilters::SetVerdictHook(TVerdictHook hook) {
    std::lock_guard<platform::TMutex> guard(hookLock);
    verdictHook = std::move(hook);
}

}  // namespace checking
