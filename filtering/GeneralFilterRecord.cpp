/*
 * Converts filter definitions to and from their fixed 140-byte form, compares them and puts them
 * into words. The filter type decides how the two 64-byte value areas are laid out: pairs of
 * numbers, or text and a compiled pattern. Reader and writer pass through the fields in the same
 * order and step over the same gaps, so a change to one needs the same change in the other. Text
 * is lower-cased on writing, so a definition in memory can differ in case from its stored copy
 * until it is read back.
 */
#include "filtering/GeneralFilterRecord.h"

#include <cstring>

#include "filtering/FilterTexts.h"
#include "platform/AsciiText.h"
#include "platform/StringTable.h"
#include "platform/TextCase.h"
#include "platform/Utf8.h"
#include "records/DataFileHeader.h"

using records::ReadFixedString;
using records::WriteFixedString;

using namespace platform;

namespace filtering {

void TGeneralFilterRecord::Clear() {
    FilterType = ftNone;
    Flags = 0;
    ConditionType1 = ctNone;
    ConditionText1.clear();
    Priority1From = Priority1To = prNormal;
    Date1From = Date1To = 0;
    Size1From = Size1To = 0;
    ConditionType2 = ctNone;
    ConditionText2.clear();
    Priority2From = Priority2To = prNormal;
    Date2From = Date2To = 0;
    Size2From = Size2To = 0;
    Options = 0;
    ConditionExtInfo = 0;
    FilterActionType = faNone;
    ActionExtInfo = 0;
}

namespace {
constexpr int kArea = TGeneralFilterRecord::ValueWidth;

// Guards the two area functions below, whose default branch takes whatever type is left over as
// sizes. A new numeric kind has to be added in all three places.
bool HasNumericAreas(uint8_t filterType) {
    const TFilterValues values = FilterValuesOf(filterType);
    return values == TFilterValues::Priorities || values == TFilterValues::Dates || values == TFilterValues::Sizes;
}

// The numeric layout of a value area; false for the text types.
template <typename Priority, typename Date, typename Size>
void ReadNumericArea(TStream& s, uint8_t filterType, Priority& p1, Priority& p2, Date& d1, Date& d2, Size& s1,
                     Size& s2) {
    switch (FilterValuesOf(filterType)) {
        case TFilterValues::Priorities:
            platform::Read(s, p1);
            if (s.Good()) platform::Read(s, p2);
            // Each branch has to move exactly 64 bytes, or the next field is read from the wrong
            // place: 2 + 62 here, 16 + 48 for dates, 8 + 56 for sizes.
            if (s.Good()) s.SeekRelative(kArea - 2);
            break;
        case TFilterValues::Dates:
            platform::Read(s, d1);
            if (s.Good()) platform::Read(s, d2);
            if (s.Good()) s.SeekRelative(kArea - 16);
            break;
        default:
            platform::Read(s, s1);
            if (s.Good()) platform::Read(s, s2);
            if (s.Good()) s.SeekRelative(kArea - 8);
            break;
    }
}

void WriteNumericArea(TStream& s, uint8_t filterType, uint8_t p1, uint8_t p2, double d1, double d2, int32_t s1,
                      int32_t s2) {
    switch (FilterValuesOf(filterType)) {
        case TFilterValues::Priorities:
            WriteU8(s, p1);
            WriteU8(s, p2);
            // The gap is stepped over, not filled, so nothing is written to the reserved bytes.
            s.SeekRelative(kArea - 2);
            break;
        case TFilterValues::Dates:
            WriteDouble(s, d1);
            WriteDouble(s, d2);
            s.SeekRelative(kArea - 16);
            break;
        default:
            WriteI32(s, s1);
            WriteI32(s, s2);
            s.SeekRelative(kArea - 8);
            break;
    }
}

// The stored form of a case-insensitive value. A wildcard pattern's tokens
// address its literals by byte position, so they are lowered only where
// that keeps every byte in place (a few letters change their length in UTF-8).
std::string StoredLowerCase(const std::string& text, bool wildcard) {
    std::string lowered = AnsiLowerCase(text);
    if (wildcard && lowered.size() != text.size()) return LowerCase(text);
    return lowered;
}

// The text of a value area as Write stores it: up to its first zero byte
// and never filling the whole area.
std::string StoredAreaText(const std::array<uint8_t, 64>& bytes) {
    // The area may be full without a zero byte, so the length search is bounded by the array.
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    return records::StoredFixedString(std::string(begin, strnlen(begin, bytes.size())), kArea);
}
}  // namespace

void TGeneralFilterRecord::Read(TStream& s) {
    // Nothing of a record read before stays behind: readers reuse one object.
    Clear();
    // Clear leaves Pattern alone. Without this, a numeric filter would keep the tokens of the
    // record read before it.
    Pattern.fill(0);
    platform::Read(s, FilterType);
    if (s.Good()) platform::Read(s, Flags);
    if (s.Good()) platform::Read(s, ConditionType1);
    const bool numeric = HasNumericAreas(FilterType);
    if (s.Good()) {
        if (numeric)
            ReadNumericArea(s, FilterType, Priority1From, Priority1To, Date1From, Date1To, Size1From, Size1To);
        else
            ReadFixedString(s, kArea, ConditionText1);
    }
    if (s.Good()) platform::Read(s, ConditionType2);
    bool patternRead = false;
    if (s.Good()) {
        if (numeric) {
            ReadNumericArea(s, FilterType, Priority2From, Priority2To, Date2From, Date2To, Size2From, Size2To);
        } else {
            // Options, which tells a pattern from a plain text, is stored behind this area, so the
            // bytes are taken raw and sorted out at the end.
            patternRead = s.ReadBytes(Pattern.data(), Pattern.size());
        }
    }
    if (s.Good()) platform::Read(s, Options);
    if (s.Good()) platform::Read(s, ConditionExtInfo);
    if (s.Good()) platform::Read(s, FilterActionType);
    if (s.Good()) platform::Read(s, ActionExtInfo);
    // Options is known only now. Pattern keeps the raw bytes in both cases, so its content counts
    // as tokens only while IsWildcard holds.
    if (patternRead && !IsWildcard()) ConditionText2 = StoredAreaText(Pattern);
}

bool TGeneralFilterRecord::HasValuesInRange() const {
    if (FilterValuesOf(FilterType) != TFilterValues::Dates) return true;
    // All four dates are tested whatever the conditions are, so a damaged second pair refuses the
    // definition even when only the first is used.
    return IsDateInRange(Date1From) && IsDateInRange(Date1To) && IsDateInRange(Date2From) && IsDateInRange(Date2To);
}

std::string TGeneralFilterRecord::StoredConditionText1() const {
    return IsCaseSensitive() ? ConditionText1 : StoredLowerCase(ConditionText1, IsWildcard());
}

// The fields add up to 3 + 64 + 1 + 64 + 1 + 4 + 1 + 2 = 140 bytes. The stream is not tested here,
// so the caller has to look for a failure afterwards.
void TGeneralFilterRecord::Write(TStream& s) const {
    WriteU8(s, FilterType);
    WriteU8(s, Flags);
    WriteU8(s, ConditionType1);
    const bool numeric = HasNumericAreas(FilterType);
    if (numeric)
        WriteNumericArea(s, FilterType, Priority1From, Priority1To, Date1From, Date1To, Size1From, Size1To);
    else
        WriteFixedString(s, StoredConditionText1(), kArea);
    WriteU8(s, ConditionType2);
    // The numeric test comes first, so a wildcard option on a priority, date or size filter does
    // not put Pattern in place of its numbers. A header filter keeps its field name here, in the
    // case it was typed.
    if (numeric)
        WriteNumericArea(s, FilterType, Priority2From, Priority2To, Date2From, Date2To, Size2From, Size2To);
    else if (IsWildcard())
        s.WriteBytes(Pattern.data(), Pattern.size());
    else if (LooksIn(FilterType, TFilterLookIn::NamedHeader) || IsCaseSensitive())
        WriteFixedString(s, ConditionText2, kArea);
    else
        WriteFixedString(s, AnsiLowerCase(ConditionText2), kArea);
    WriteU8(s, Options);
    WriteI32(s, ConditionExtInfo);
    WriteU8(s, FilterActionType);
    WriteU16(s, ActionExtInfo);
}

bool TGeneralFilterRecord::Compare(const TGeneralFilterRecord& a, const TGeneralFilterRecord& b) {
    if (a.FilterType != b.FilterType || a.ConditionType1 != b.ConditionType1 || a.ConditionType2 != b.ConditionType2 ||
        a.Options != b.Options)
        return false;
    auto same = [&](const std::string& x, const std::string& y) {
        // Options were found equal above, so the case option of one definition speaks for both.
        return a.IsCaseSensitive() ? x == y : AnsiSameText(x, y);
    };
    // An unknown type has no kind and falls to the last branch: two such definitions are equal
    // once type, conditions and options agree.
    const TFilterKind* kind = FindFilterKind(a.FilterType);
    switch (kind ? kind->values : TFilterValues::None) {
        case TFilterValues::Priorities:
            return a.Priority1From == b.Priority1From && a.Priority1To == b.Priority1To &&
                   a.Priority2From == b.Priority2From && a.Priority2To == b.Priority2To;
        case TFilterValues::Dates:
            return a.Date1From == b.Date1From && a.Date1To == b.Date1To && a.Date2From == b.Date2From &&
                   a.Date2To == b.Date2To;
        case TFilterValues::Sizes:
            return a.Size1From == b.Size1From && a.Size1To == b.Size1To && a.Size2From == b.Size2From &&
                   a.Size2To == b.Size2To;
        // For a wildcard, ConditionText1 holds the literals alone: "a*b" and "a?b" both give "ab",
        // and only the tokens in Pattern tell them apart.
        case TFilterValues::Texts:
            // The subject and message-text filters keep a wildcard's compiled pattern.
            if (kind->editor == TFilterEditorKind::SubjectMessageText && a.IsWildcard())
                return same(a.ConditionText1, b.ConditionText1) && a.Pattern == b.Pattern;
            return same(a.ConditionText1, b.ConditionText1) && same(a.ConditionText2, b.ConditionText2);
        case TFilterValues::None:
        default:
            return true;
    }
}

std::string TGeneralFilterRecord::EscapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A backslash already in the text is not doubled, so the result suits display and cannot be
    // turned back with certainty.
    for (char ch : text) {
        if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}

std::string TGeneralFilterRecord::FormatCondition(bool second, bool withName) const {
    // Kinds with a fixed sentence are finished here. They show ConditionText1 whichever condition
    // was asked for.
    if (const TFilterKind* kind = FindFilterKind(FilterType); kind && kind->describedAs)
        return FmtLoadStr(withName ? kind->describedAs : kind->valueAs, {ConditionText1});
    uint8_t condition;
    std::string value, name;
    uint8_t priorityFrom, priorityTo;
    double dateFrom, dateTo;
    int32_t sizeFrom, sizeTo;
    if (second) {
        condition = ConditionType2;
        value = ConditionText2;
        priorityFrom = Priority2From;
        priorityTo = Priority2To;
        dateFrom = Date2From;
        dateTo = Date2To;
        sizeFrom = Size2From;
        sizeTo = Size2To;
        if (withName) name = GetSenderDomainName();
    } else {
        condition = ConditionType1;
        // ConditionText1 of a wildcard has lost its wildcards, so the typed form is put together
        // again from the tokens.
        value = IsWildcard() ? PatternToText(*this) : ConditionText1;
        priorityFrom = Priority1From;
        priorityTo = Priority1To;
        dateFrom = Date1From;
        dateTo = Date1To;
        sizeFrom = Size1From;
        sizeTo = Size1To;
        if (withName) {
            // For a header filter ConditionText2 is the field's name, not a second value, and so
            // becomes the name in the text.
            if (LooksIn(FilterType, TFilterLookIn::SenderAddresses))
                name = GetSenderUserName();
            else if (LooksIn(FilterType, TFilterLookIn::NamedHeader))
                name = FormatHeaderName(ConditionText2);
            else
                name = GetFilterCategoryName(FilterType);
            // The name of a check says everything, so no condition or value follows it.
            if (IsFilterKindGroup(FilterType, TFilterKindGroup::Check)) return name;
        }
    }
    const std::string conditionText = GetConditionName(condition, FilterType);
    bool needsValue = false, isBetween = false;
    ConditionNeedsValue(condition, &needsValue, &isBetween);

    std::string low, high;
    switch (FilterValuesOf(FilterType)) {
        case TFilterValues::Priorities:
            low = GetPriorityName(priorityFrom);
            high = GetPriorityName(priorityTo);
            break;
        case TFilterValues::Dates:
            low = DateToStr(dateFrom);
            high = DateToStr(dateTo);
            break;
        case TFilterValues::Sizes:
            low = std::to_string(sizeFrom);
            high = std::to_string(sizeTo);
            break;
        default:
            // The message text's lines show on one.
            low = FmtLoadStr(sQuotedValue, {LooksIn(FilterType, TFilterLookIn::MessageText) ? EscapeLineBreaks(value)
                                                                                                : value});
            break;
    }

    if (isBetween) {
        // Priorities count down, so the range reads from the lower one.
        if (FilterValuesOf(FilterType) == TFilterValues::Priorities)
            return withName ? FmtLoadStr(sNamedBetween, {name, high, low}) : FmtLoadStr(sBetweenValues, {high, low});
        return withName ? FmtLoadStr(sNamedBetween, {name, low, high}) : FmtLoadStr(sBetweenValues, {low, high});
    }
    // Ranges have been dealt with, so from here on at most the lower value is shown.
    if (!needsValue) return withName ? FmtLoadStr(sNamedConditionOnly, {name, conditionText}) : conditionText;
    if (withName)
        return FmtLoadStr(IsWildcard() ? sNamedWildcardCondition : sNamedCondition, {name, conditionText, low});
    return FmtLoadStr(IsWildcard() ? sWildcardCondition : sCondition, {conditionText, low});
}

std::string TGeneralFilterRecord::GetDescription() const {
    std::string text;
    // A first condition that is not set is left out for the category kinds only; other kinds are
    // described even without one. When the second condition alone is set, its text stands without
    // the pair format, and a category filter with neither gives an empty text.
    if ((ConditionType1 != ctNoCondition && ConditionType1 != ctNone) ||
        !IsFilterKindGroup(FilterType, TFilterKindGroup::Category))
        text = FormatCondition(false, true);
    if (ConditionType2 != ctNoCondition && ConditionType2 != ctNone) {
        std::string second = FormatCondition(true, true);
        text = text.empty() ? second : FmtLoadStr(sDescriptionPair, {text, second});
    }
    return text;
}

}  // namespace filtering
