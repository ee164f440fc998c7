#pragma once
// The calls of a check into the filter engine, kept in one place: opening
// the filters file for the check, the verdict of the filters, friends and
// plug-in on one message, and the country match.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filtering/FilterKinds.h"

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace checking {

class TCheckFilters {
public:
    // Opens the filters file for the length of the check; raises
    // ECannotOpenFile when it cannot be opened.
    TCheckFilters();
    ~TCheckFilters();
    TCheckFilters(const TCheckFilters&) = delete;
    TCheckFilters& operator=(const TCheckFilters&) = delete;

    // The verdict (0-6, 254 friend, 255 nothing) with the deciding filter's
    // id, the reason and the complain-to recipients. Raises what the engine raises.
    uint8_t FilterMessage(const filtering::TMessageRecord& record, const std::string& lowerAddress, int32_t& filterId,
                          std::string& reason, uint16_t& recipients, const filtering::TFilterCategorySwitches& categoryActive);

    // Adds one to the filter's hit counter in the file at once (re-filtering
    // counts each match as it happens; a check adds its hits at the round's end).
    void AddHit(int32_t filterId);

    // The first of the message's country codes that is selected; sets the reason.
    static bool ContainsCountryCode(const std::string& selectedCodes, const std::vector<std::string>& countries,
                                    std::string& reason);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

}  // namespace checking
