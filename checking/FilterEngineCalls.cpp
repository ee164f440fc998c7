/*
 * Passes a check's filter calls on to the filter engine. One TFiltersFile, created with the object
 * and living as long as it does, serves both the verdicts and the hit counts. The country match
 * needs no file and is static.
 */
#include "checking/FilterEngineCalls.h"

#include "filtering/CountriesFile.h"
#include "filtering/FiltersFile.h"
#include "filtering/MessageRecord.h"
#include "platform/TestSeam.h"

using filtering::TFiltersFile;
using filtering::TMessageRecord;

namespace checking {

struct TCheckFilters::TImpl {
    TFiltersFile file;
};


TCheckFilters::TCheckFilters() : impl_(std::make_unique<TImpl>()) {}
// Defined here, where TImpl is complete: unique_ptr cannot delete an incomplete type.
TCheckFilters::~TCheckFilters() = default;

uint8_t TCheckFilters::FilterMessage(const TMessageRecord& record, const std::string& lowerAddress,
                                     int32_t& filterId, std::string& reason, uint16_t& recipients,
                                     const filtering::TFilterCategorySwitches& categoryActive) {
    // An installed test seam with a Verdict answers in place of the engine; lowerAddress and
    // categoryActive then play no part.
    if (const auto seam = platform::InstalledTestSeam(); seam && seam->Verdict)
        return seam->Verdict({record.GetSubject(), record.uidl}, filterId, reason, recipients);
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

}  // namespace checking
