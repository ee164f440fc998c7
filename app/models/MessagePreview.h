#pragma once
// The preview pane's rules that need no widget: what is read for a preview,
// the text shown, the next text part, and where the caption labels go.
#include <array>
#include <cstdint>
#include <string>

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace app::models {

namespace preview {

// The parts of a record a preview reads: the header and the chosen text
// part, with details also every text part and the attachment entries.
uint8_t ReadFlags(bool details);
// The text shown: the chosen part or, with details, the full display text;
// HTML parts converted to text when htmlAsText.
std::string BodyText(const filtering::TMessageRecord& record, bool details, bool htmlAsText);
// The part that "Show Next Content Type" chooses after `chosen` (1-based).
uint16_t NextContentPart(uint16_t chosen, int partCount);
// Whether the HTML item of the preview's pop-up applies: with details any
// text part is HTML, without details the chosen one.
bool HtmlItemApplies(const filtering::TMessageRecord& record, bool details);

// The caption labels in their order: From title and value, To title and
// value, Cc title and value (the first line), Subject title and value (the
// second line).
enum TCaptionLabel { clFromTitle, clFrom, clToTitle, clTo, clCcTitle, clCc, clSubjectTitle, clSubject, CaptionLabelCount };
// Left edges from the labels' widths: each value 2 pixels after its title,
// each further title 4 pixels after the value before it; both lines start
// at `left`.
std::array<int, CaptionLabelCount> CaptionLabelLefts(const std::array<int, CaptionLabelCount>& widths, int left);

}  // namespace preview

}  // namespace app::models
