/*
 * Turns the numeric codes of a filter definition into display text and back into choices a dialog
 * can offer. Names come from the string table, reached either by adding a code to the first entry
 * of a consecutive list or through the kind that FindFilterKind returns. The Fill functions build
 * on the name functions and pair each text with its code, so a widget can hand the code back. The
 * complain-to functions work in turn: build the menu, set its checks from a mask, then read the
 * mask back.
 */
#include "filtering/FilterVocabulary.h"

#include "filtering/FilterTexts.h"
#include "platform/StringTable.h"

using platform::FmtLoadStr;
using platform::LoadStr;

namespace filtering {

std::string GetFilterCategoryName(int code) {
    const TFilterKind* kind = FindFilterKind(code);
    return kind ? LoadStr(kind->nameText) : "";
}

// A code outside the known ranges gives an empty string. Codes 18 to 21 need the filter type,
// because it decides which of three lists words the comparison.
std::string GetConditionName(int code, int filterType) {
    if (code >= 0 && code <= 14) return LoadStr(sConditionNames + code);
    if (code >= 15 && code <= 17) return LoadStr(sShapeConditionNames + code - 15);
    if (code >= 18 && code <= 21) {
        switch (FilterValuesOf(filterType)) {
            // Date and general comparison texts alternate in the table, hence the step of two:
            // code 20 gives 1152 + 4 = 1156 for dates and 1151 + 4 = 1155 otherwise. The priority
            // texts are consecutive, so there the same code gives 1330 + 2 = 1332.
            case TFilterValues::Dates: return LoadStr(sDateComparisonNames + 2 * (code - 18));
            case TFilterValues::Priorities: return LoadStr(sPriorityComparisonNames + code - 18);
            default: return LoadStr(sComparisonNames + 2 * (code - 18));
        }
    }
    if (code == ctBetween) return LoadStr(sBetween);
    if (code == ctNone) return LoadStr(sEquals);
    return "";
}

std::string GetActionName(int code) {
    if (code >= 0 && code <= 6) return LoadStr(sActionNames + code);
    return "";
}

std::string GetPriorityName(int code) {
    if (code >= 0 && code <= 4) return LoadStr(sPriorityNames + code);
    return "";
}

std::string GetSenderUserName() { return LoadStr(sSendersUser); }

std::string GetSenderDomainName() { return LoadStr(sSendersDomain); }

std::string FormatHeaderName(const std::string& name) { return LoadStr(sCategoryNames + ftHeader) + " '" + name + "'"; }

void FillFilterCategories(TCodedTextList& list) {
    list.clear();
    for (const TFilterKind& kind : kFilterKinds)
        if (kind.group == TFilterKindGroup::Category) list.push_back({LoadStr(kind.listText), kind.code});
}

void FillPriorities(TCodedTextList& list) {
    list.clear();
    // The counter must be a signed int: prHighest is 0, so an unsigned one would wrap round and
    // the loop would not end.
    for (int code = prLowest; code >= prHighest; --code) list.push_back({GetPriorityName(code), code});
}

void FillAddressHeaders(TCodedTextList& list) {
    static const struct {
        int bit;
        int text;
    } headers[] = {{liCc, sCcHeader},           {liErrorsTo, sErrorsToHeader},    {liFrom, sFromHeader},
                   {liMessageId, sMessageIdHeader}, {liReceived, sReceivedHeader},    {liReplyTo, sReplyToHeader},
                   {liReturnPath, sReturnPathHeader}, {liSender, sSenderHeader}, {liXComplainTo, sXComplainToHeader}};
    list.clear();
    for (const auto& h : headers) list.push_back({LoadStr(h.text), h.bit});
}

void FillConditions(int filterType, TCodedTextList& list) {
    list.clear();
    const TFilterKind* kind = FindFilterKind(filterType);
    if (!kind) return;
    // The kind's conditions are a bit mask with bit n for condition n, so a condition code above
    // 31, such as ctNone, cannot be offered this way.
    for (int code = 0; code < 32; ++code)
        if (kind->conditions & (1u << code)) list.push_back({GetConditionName(code, filterType), code});
}

void FillActions(TCodedTextList& list) {
    list.clear();
    for (int code = faAccept; code <= faKillAfterErrorMessage; ++code) list.push_back({GetActionName(code), code});
}

void FillActionsForCategory(int filterType, TCodedTextList& list) {
    list.clear();
    // A code of no kind is offered the actions every filter has.
    const TFilterKind* kind = FindFilterKind(filterType);
    // Accept and Ignore need a known kind, while the two mailing actions below are dropped only
    // when a known kind refuses them. An unknown type therefore gets codes 1 to 5.
    if (kind && kind->offersAccept) list.push_back({GetActionName(faAccept), faAccept});
    if (kind && kind->offersIgnore) list.push_back({GetActionName(faIgnore), faIgnore});
    for (int code : {faPossibleSpam, faSpam, faKill}) list.push_back({GetActionName(code), code});
    if (!kind || kind->offersComplaint) list.push_back({GetActionName(faKillAfterComplaining), faKillAfterComplaining});
    if (!kind || kind->offersErrorMessage)
        list.push_back({GetActionName(faKillAfterErrorMessage), faKillAfterErrorMessage});
}

bool ConditionNeedsValue(int code, bool* needsValue, bool* isBetween) {
    bool needs = (code >= 1 && code <= 7) || code == 9 || code == 10 || (code >= 18 && code <= 22);
    if (needsValue) *needsValue = needs;
    if (isBetween) *isBetween = code == ctBetween;
    return needs;
}

uint8_t ConditionTextOptions(int code, bool* caseSensitive, bool* addressPart, bool* wildcard) {
    // These are the conditions that compare with a typed text; the comparisons 18 to 22 take a
    // value too but get no text options.
    bool offered = (code >= 1 && code <= 7) || code == 9 || code == 10;
    if (caseSensitive) *caseSensitive = offered;
    if (addressPart) *addressPart = offered;
    if (wildcard) *wildcard = offered;
    return offered ? (foCaseSensitive | foAddressPartOnly | foWildcard) : 0;
}

TComplainToMenu BuildComplainToMenu() {
    TComplainToMenu menu;
    for (int i = 0; i < 5; ++i) {
        TComplainToItem item;
        item.Text = LoadStr(sComplainToNames + i);
        item.Bit = static_cast<uint16_t>(1u << i);
        menu.push_back(item);
    }
    return menu;
}

void SetComplainToMenuChecks(TComplainToMenu& menu, uint16_t mask, int filterType) {
    for (size_t i = 0; i < menu.size(); ++i) {
        auto& item = menu[i];
        // Relies on the order of BuildComplainToMenu, where item 0 is the sender. Visible must be
        // set before Checked, which depends on it: with mask 5 and a hidden sender, only the item
        // of bit 4 ends up checked.
        if (i == 0) item.Visible = ComplainsToSender(filterType);
        item.Checked = (mask & item.Bit) != 0 && item.Visible;
    }
}

uint16_t GetComplainToMenuMask(const TComplainToMenu& menu, int filterType) {
    uint16_t mask = 0;
    for (const auto& item : menu)
        if (item.Checked) mask |= item.Bit;
    // Clears the sender bit even if that item is still checked, for instance from checks set for
    // another filter type.
    if (!ComplainsToSender(filterType)) mask &= static_cast<uint16_t>(~cmpSender);
    return mask;
}

}  // namespace filtering
