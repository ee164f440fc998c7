#pragma once
// The codes of a filter definition (filter types, conditions, actions,
// priorities, look-in headers, complain-to recipients), their display texts,
// the lists the filter dialogs fill from them, and the constant sets of filter
// types and actions. Lists are plain (text, code) pairs so that any widget can
// be filled from them.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace filtering {

// Filter types (TGeneralFilterRecord::FilterType).
constexpr uint8_t ftSender = 0;
constexpr uint8_t ftSubject = 1;
constexpr uint8_t ftMessageText = 2;
constexpr uint8_t ftCountry = 3;
constexpr uint8_t ftHeader = 4;
constexpr uint8_t ftPriority = 5;
constexpr uint8_t ftDate = 6;
constexpr uint8_t ftSize = 7;
constexpr uint8_t ftAttachment = 8;
constexpr uint8_t ftFriendAddress = 9;
constexpr uint8_t ftFriendDomain = 10;
constexpr uint8_t ftMailingList = 11;
constexpr uint8_t ftInvalidSenderAddress = 64;
constexpr uint8_t ftSenderNotReplyAddress = 65;
constexpr uint8_t ftSenderEqualsRecipient = 66;
constexpr uint8_t ftRecipientNotYours = 67;
constexpr uint8_t ftInvalidDateField = 68;
constexpr uint8_t ftInvalidReceivedField = 69;
constexpr uint8_t ftNone = 255;

// Conditions (ConditionType1, ConditionType2).
constexpr uint8_t ctNoCondition = 0;
constexpr uint8_t ctContains = 1;
constexpr uint8_t ctContainsWord = 2;
constexpr uint8_t ctNotContains = 3;
constexpr uint8_t ctEquals = 4;
constexpr uint8_t ctNotEquals = 5;
constexpr uint8_t ctStartsWith = 6;
constexpr uint8_t ctNotStartsWith = 7;
constexpr uint8_t ctStartsWithNumber = 8;
constexpr uint8_t ctEndsWith = 9;
constexpr uint8_t ctNotEndsWith = 10;
constexpr uint8_t ctIsBlank = 11;
constexpr uint8_t ctIsNotBlank = 12;
constexpr uint8_t ctIsMissing = 13;
constexpr uint8_t ctIsPresent = 14;
constexpr uint8_t ctMostlyNumbers = 15;
constexpr uint8_t ctNumeric = 16;
constexpr uint8_t ctUppercase = 17;
constexpr uint8_t ctGreater = 18;         // date: later than; priority: under
constexpr uint8_t ctGreaterOrEqual = 19;
constexpr uint8_t ctLess = 20;            // date: earlier than; priority: over
constexpr uint8_t ctLessOrEqual = 21;
constexpr uint8_t ctBetween = 22;
constexpr uint8_t ctNone = 255;

// Actions (FilterActionType) and the two verdicts of the filter engine.
constexpr uint8_t faAccept = 0;
constexpr uint8_t faPossibleSpam = 1;
constexpr uint8_t faSpam = 2;
constexpr uint8_t faKill = 3;
constexpr uint8_t faKillAfterComplaining = 4;
constexpr uint8_t faKillAfterErrorMessage = 5;
constexpr uint8_t faIgnore = 6;
constexpr uint8_t faFriend = 254;   // never stored
constexpr uint8_t faNone = 255;     // nothing matched; never stored as a verdict

// The actions that kill a message on the server, and those of them that
// mail about it first.
constexpr bool IsKillAction(uint8_t action) {
    return action == faKill || action == faKillAfterComplaining || action == faKillAfterErrorMessage;
}
constexpr bool MailsBeforeKill(uint8_t action) {
    return action == faKillAfterComplaining || action == faKillAfterErrorMessage;
}

// Priorities, highest first.
constexpr uint8_t prHighest = 0;
constexpr uint8_t prHigh = 1;
constexpr uint8_t prNormal = 2;
constexpr uint8_t prLow = 3;
constexpr uint8_t prLowest = 4;

// Flags bits.
constexpr uint8_t ffStandard = 1;      // delivered by a filter-library update
constexpr uint8_t ffKillByForce = 8;
constexpr uint8_t ffDeleteEntry = 128; // update files only

// Options bits.
constexpr uint8_t foCaseSensitive = 1;
constexpr uint8_t foAddressPartOnly = 2;
constexpr uint8_t foWildcard = 4;

// Look-in mask bits (ConditionExtInfo): the address headers a sender filter reads.
constexpr int32_t liCc = 1;
constexpr int32_t liErrorsTo = 2;
constexpr int32_t liFrom = 4;
constexpr int32_t liMessageId = 8;
constexpr int32_t liReceived = 16;
constexpr int32_t liReplyTo = 32;
constexpr int32_t liReturnPath = 64;
constexpr int32_t liSender = 128;
constexpr int32_t liTo = 256;
constexpr int32_t liXComplainTo = 512;
constexpr int32_t DefaultLookInMask = liFrom | liReplyTo | liSender;  // 164

// Complain-to bits (ActionExtInfo).
constexpr uint16_t cmpSender = 1;
constexpr uint16_t cmpReplyAddress = 2;
constexpr uint16_t cmpAbuse = 4;
constexpr uint16_t cmpPostmaster = 8;
constexpr uint16_t cmpWebmaster = 16;

// A set of filter types: 72 bits (codes 0 to 71) in 9 bytes, bit n of byte n / 8.
class TFilterTypeSet {
public:
    constexpr TFilterTypeSet() = default;
    constexpr TFilterTypeSet(std::initializer_list<int> codes) {
        for (int code : codes) Include(code);
    }
    constexpr void Include(int code) {
        if (code >= 0 && code < 72) Bytes[code / 8] |= static_cast<uint8_t>(1u << (code % 8));
    }
    constexpr bool Contains(int code) const {
        return code >= 0 && code < 72 && (Bytes[code / 8] & (1u << (code % 8))) != 0;
    }
    constexpr bool operator==(const TFilterTypeSet&) const = default;
    std::array<uint8_t, 9> Bytes{};
};

// A set of actions: 8 bits over the codes 0 to 7.
class TActionSet {
public:
    constexpr TActionSet() = default;
    constexpr TActionSet(std::initializer_list<int> codes) {
        for (int code : codes) Include(code);
    }
    constexpr void Include(int code) {
        if (code >= 0 && code < 8) Bits |= static_cast<uint8_t>(1u << code);
    }
    constexpr bool Contains(int code) const { return code >= 0 && code < 8 && (Bits & (1u << code)) != 0; }
    constexpr bool operator==(const TActionSet&) const = default;
    uint8_t Bits = 0;
};

}  // namespace filtering

// The kinds of filter and the type sets made from them.
#include "filtering/FilterKinds.h"

namespace filtering {

inline constexpr TActionSet AcceptActionTypes{0};
inline constexpr TActionSet KillActionTypes{3, 4, 5};
inline constexpr TActionSet SpamActionTypes{2};
inline constexpr TActionSet PossibleSpamActionTypes{1};
inline constexpr TActionSet IgnoreActionTypes{6};

// One entry of a list a dialog shows: its text and the code it stands for.
struct TCodedText {
    std::string Text;
    int Code = 0;
    bool operator==(const TCodedText&) const = default;
};
using TCodedTextList = std::vector<TCodedText>;

std::string GetFilterCategoryName(int code);
// The condition's text; 18 to 21 read differently for dates and priorities.
std::string GetConditionName(int code, int filterType);
std::string GetActionName(int code);
std::string GetPriorityName(int code);
std::string GetSenderUserName();
std::string GetSenderDomainName();
// Header 'X-Mailer'.
std::string FormatHeaderName(const std::string& name);

// Each Fill* clears the list first.
void FillFilterCategories(TCodedTextList& list);      // the types 0 to 8
void FillPriorities(TCodedTextList& list);            // Lowest first
void FillAddressHeaders(TCodedTextList& list);        // the look-in headers but To, with their bits
void FillConditions(int filterType, TCodedTextList& list);
void FillActions(TCodedTextList& list);               // 0 to 5
void FillActionsForCategory(int filterType, TCodedTextList& list);

// Whether the condition takes a value (and, for Between, two); outs may be null.
bool ConditionNeedsValue(int code, bool* needsValue = nullptr, bool* isBetween = nullptr);
// The Options bits the dialogs may offer with the condition; outs may be null.
uint8_t ConditionTextOptions(int code, bool* caseSensitive = nullptr, bool* addressPart = nullptr,
                             bool* wildcard = nullptr);

// The complain-to menu's items and its rules, free of any widget: the main
// window builds its popup menu from BuildComplainToMenu, shows it as
// SetComplainToMenuChecks says and reads the mask back with GetComplainToMenuMask.
struct TComplainToItem {
    std::string Text;
    uint16_t Bit = 0;
    bool Visible = true;
    bool Checked = false;
};
using TComplainToMenu = std::vector<TComplainToItem>;
// The five items in bit order, visible and unchecked.
TComplainToMenu BuildComplainToMenu();
// The sender item is hidden for check 64; an item is checked when its bit is
// in the mask, the sender item only while visible.
void SetComplainToMenuChecks(TComplainToMenu& menu, uint16_t mask, int filterType);
// The bits of the checked items; never the sender bit for check 64.
uint16_t GetComplainToMenuMask(const TComplainToMenu& menu, int filterType);

}  // namespace filtering
