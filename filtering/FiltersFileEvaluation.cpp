// Judging one message by the filters file: the first filter that holds in
// file order, then the plug-in unless that was a kill.
#include <exception>
#include <utility>
#include <vector>

#include "filtering/FilterIndex.h"
#include "filtering/FilterMessageContext.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/MessageRecord.h"

using records::TManyRecordsDataFileHeader;
using records::TManyRecordsDataFileRecord;

namespace filtering {

// One live record as the evaluation needs it.
struct TLoadedFilter {
    int32_t Id = 0;
    TGeneralFilterRecord Definition;
    TPreparedPattern Pattern;  // subject and message-text wildcards only
    bool HasPattern = false;
};

// What the loop over the candidates reads of each filter before it reads
// the filter's definition: the category switch of its type (-1: none) and,
// for a priority, date or size filter, its test.
struct TFilterLead {
    int category = -1;
    judging::TNumberTest test;
};

struct TFiltersFile::TLoadedFilters {
    // What the file looked like when it was read.
    int64_t Size = -1;
    uint32_t RecordCount = 0, DeletedCount = 0, UpdateSerial2 = 0;
    std::vector<TLoadedFilter> Filters;
    std::vector<TFilterLead> Leads;  // one per filter, dense
    TFilterCandidates Candidates;  // by the filters' order
};

void TFiltersFile::ReloadFilterDefinitions() { loadedFilters_.reset(); }

const TFiltersFile::TLoadedFilters& TFiltersFile::LoadedFilters() {
    Stream.Clear();
    const int64_t size = Stream.Size();
    const uint32_t records = TManyRecordsDataFileHeader::ReadRecordCount(Stream);
    const uint32_t deleted = TManyRecordsDataFileHeader::ReadDeletedCount(Stream);
    const uint32_t serial2 = TFiltersFileHeader::ReadUpdateSerial2(Stream);
    if (loadedFilters_ && loadedFilters_->Size == size && loadedFilters_->RecordCount == records &&
        loadedFilters_->DeletedCount == deleted && loadedFilters_->UpdateSerial2 == serial2)
        return *loadedFilters_;

    auto loaded = std::make_shared<TLoadedFilters>();
    loaded->Size = size;
    loaded->RecordCount = records;
    loaded->DeletedCount = deleted;
    loaded->UpdateSerial2 = serial2;
    Stream.Clear();
    Stream.Seek(Header->DataOffset);
    TFilterRecord record;
    for (;;) {
        record.Read(Stream);
        // A record that does not read whole ends the list: what follows it
        // cannot be found reliably. One whose values are refused is only
        // left out.
        if (Stream.Failed() || !record.TSequentialDataFileRecord::IsValid()) break;
        if (record.Status == TManyRecordsDataFileRecord::DeletedStatus || !record.IsValid()) continue;
        TLoadedFilter filter;
        filter.Id = record.Id;
        filter.Definition = record.Definition;
        const uint8_t type = filter.Definition.FilterType;
        if (filter.Definition.IsWildcard() && TakesPattern(type)) {
            filter.Pattern = TGeneralFilterRecord::PreparePattern(filter.Definition);
            filter.HasPattern = true;
        }
        loaded->Filters.push_back(std::move(filter));
    }
    Stream.Clear();
    loaded->Leads.reserve(loaded->Filters.size());
    for (const TLoadedFilter& filter : loaded->Filters) {
        TFilterLead& lead = loaded->Leads.emplace_back();
        lead.category = CategorySwitchOf(filter.Definition.FilterType);
        lead.test = judging::NumberTestOf(filter.Definition);
    }
    for (const TLoadedFilter& filter : loaded->Filters)
        loaded->Candidates.Add(filter.Definition, filter.HasPattern ? &filter.Pattern : nullptr);
    loaded->Candidates.Build();
    ++definitionLoads_;
    loadedFilters_ = std::move(loaded);
    return *loadedFilters_;
}

uint8_t TFiltersFile::FilterMessage(const TMessageRecord& message, const std::string& accountAddress,
                                    int32_t& filterId, std::string& reason, uint16_t& recipients,
                                    const TFilterCategorySwitches& categoryActive) {
    uint8_t verdict = faNone;
    std::exception_ptr failure;  // the first filter that failed
    TFilterMessageContext context(message);
    // Unless a kill decides, the plug-in is handed every part's texts: a
    // plain part's are then made together, the first time one is asked.
    context.WantAllPartTexts = SharedFiltersDllJudges();
    const TLoadedFilters& loaded = LoadedFilters();
    // Only the filters that can hold are matched, in file order.
    TFilterCandidates::TMessage candidates(loaded.Candidates, context);
    const int count = static_cast<int>(loaded.Filters.size());
    std::string description;  // written by a filter that holds
    for (int n = candidates.Next(0); n < count; n = candidates.Next(n + 1)) {
        const TFilterLead& lead = loaded.Leads[static_cast<size_t>(n)];
        if (lead.category >= 0 && !categoryActive[static_cast<size_t>(lead.category)]) continue;
        uint8_t result = faNone;
        try {
            // Most of the filters that come this far test a number: one
            // that does not hold is passed over without its definition.
            if (lead.test.value != judging::TNumberTest::TValue::None &&
                !judging::NumberTestHolds(lead.test, message, context))
                continue;
            const TLoadedFilter& filter = loaded.Filters[static_cast<size_t>(n)];
            result = filter.Definition.Match(message, accountAddress, description, context,
                                             filter.HasPattern ? &filter.Pattern : nullptr);
        } catch (const std::exception&) {
            // A filter that fails decides nothing; the others still count.
            if (!failure) failure = std::current_exception();
            continue;
        }
        // Only the stored actions decide; "ignore" (a fixed header check
        // switched off) and anything else are passed over.
        if (result > faKillAfterErrorMessage) continue;
        const TLoadedFilter& filter = loaded.Filters[static_cast<size_t>(n)];
        verdict = IsFilterKindGroup(filter.Definition.FilterType, TFilterKindGroup::Friend) ? faFriend : result;
        filterId = filter.Id;
        reason = std::move(description);
        recipients = filter.Definition.ActionExtInfo;
        break;
    }
    if (!IsKillAction(verdict)) {
        std::string pluginReason;
        uint16_t pluginRecipients = recipients;
        int32_t answer = FilterMessageByDll(verdict, message, context, pluginReason, pluginRecipients);
        if ((answer & 0xFF) != 0xFF) {
            verdict = static_cast<uint8_t>(answer & 0xFF);
            filterId = 0;
            reason = pluginReason;
            recipients = pluginRecipients;
        }
    }
    if (verdict == faNone) reason.clear();
    // Nothing decided, and a filter could not say: the caller learns why.
    if (verdict == faNone && failure) std::rethrow_exception(failure);
    return verdict;
}

}  // namespace filtering
