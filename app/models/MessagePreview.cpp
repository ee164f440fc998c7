/*
 * Stateless choices for showing one stored message: what to read of it, which text to show and
 * where the caption labels go. ReadFlags and BodyText branch on the same details switch, so a
 * record read without details was only asked for its header and chosen part.
 */
#include "app/models/MessagePreview.h"

#include "filtering/MessageRecord.h"

using filtering::ReadAttachmentTexts;
using filtering::ReadHeaderAndChosenPart;
using filtering::ReadHeaderAndParts;
using filtering::TMessageRecord;

namespace app::models {

namespace preview {

uint8_t ReadFlags(bool details) {
    return details ? static_cast<uint8_t>(ReadHeaderAndParts | ReadAttachmentTexts) : ReadHeaderAndChosenPart;
}

std::string BodyText(const TMessageRecord& record, bool details, bool htmlAsText) {
    if (details) return htmlAsText ? record.GetFullFormattedText() : record.GetFullText();
    return htmlAsText ? record.GetChosenPartFormattedText() : record.GetChosenPartText();
}

// Wraps round after the last part: 1, 2, 3, 1 with three parts. With partCount 0 the result is
// still 1.
uint16_t NextContentPart(uint16_t chosen, int partCount) {
    return chosen < partCount ? static_cast<uint16_t>(chosen + 1) : uint16_t{1};
}

bool HtmlItemApplies(const TMessageRecord& record, bool details) {
    if (details) return record.HasFormattablePart();
    // chosenPart counts from 1, the index passed on from 0; testing first keeps 0 from becoming
    // -1.
    return record.chosenPart >= 1 && record.IsPartFormattable(record.chosenPart - 1, record.GetContentType());
}

std::array<int, CaptionLabelCount> CaptionLabelLefts(const std::array<int, CaptionLabelCount>& widths, int left) {
    std::array<int, CaptionLabelCount> lefts{};
    int x = left;
    for (int i = clFromTitle; i <= clCc; ++i) {
        lefts[i] = x;
        // Even indexes are titles, odd ones values: with left 10 and widths 30 and 50, From starts
        // at 42 and the To title at 96.
        x += widths[i] + (i % 2 == 0 ? 2 : 4);
    }
    lefts[clSubjectTitle] = left;
    lefts[clSubject] = left + widths[clSubjectTitle] + 2;
    return lefts;
}

}  // namespace preview

}  // namespace app::models
