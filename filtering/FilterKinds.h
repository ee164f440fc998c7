#pragma once
// The kinds of filter (TGeneralFilterRecord::FilterType), each described once:
// its code and name, its group, its display texts, the editor that edits it,
// the part of a message it looks in, the values its definition holds, the
// conditions and actions it offers, and the kind's own judging code.
// The vocabulary, the records' comparisons and descriptions, the matching,
// the type sets, the category switches, the filters dialog, its editors and
// the new-filter wizard derive what they need of a kind from this table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "filtering/FilterTexts.h"
#include "filtering/FilterVocabulary.h"

namespace filtering {

// The nine filter categories (the options switch each on and off; the
// country category is kept apart from the filters file), the friends'
// kinds, and the header checks of the filters dialog.
enum class TFilterKindGroup : uint8_t { Category, Friend, Check };

// The editor that edits a kind in the filters dialog; None for the kinds
// without one (the country list, friends, header checks).
enum class TFilterEditorKind : uint8_t { None, Sender, SubjectMessageText, Header, Priority, Date, Size, Attachment };

// What a definition's values are: texts (ConditionText1 and 2; the first
// text also keys the definition), ranges of priorities, dates or sizes, or
// nothing beyond the condition codes.
enum class TFilterValues : uint8_t { Texts, Priorities, Dates, Sizes, None };

// The part of a message a kind looks in: the sender's addresses (the
// address headers of the look-in mask; a friend's sender), the subject, the
// message text (lines of it), the header named by the definition, the
// priority, date and size, the attachments' names, the countries of the
// Received lines, or the header as a whole (the header checks).
enum class TFilterLookIn : uint8_t {
    SenderAddresses, Subject, MessageText, NamedHeader, Priority, Date, Size, Attachments, Countries, Header
};

class TGeneralFilterRecord;
class TMessageRecord;
class TFilterMessageContext;
struct TPreparedPattern;

// What a definition is judged against: the message, prepared once for all
// filters in the context; the account's address (lower case); the
// definition's wildcard pattern, for the kinds that take one (else null);
// whether the definition compares case sensitively.
struct TFilterJudgement {
    const TMessageRecord& message;
    const std::string& accountAddress;
    TFilterMessageContext& context;
    const TPreparedPattern* pattern;
    bool caseSensitive;
};

// What a message must have for a definition to hold, so that a message
// without it need not be matched at all: a literal that occurs in one of
// the texts the definition compares (case sensitive: as written, else
// lower-cased). Subject: the subject; MessageText: a text part's body or
// its converted text; SenderUser and SenderDomain: the users or domains
// of any address header; HeaderField: the header filter's text of the
// field ConditionText2 (TFilterMessageContext::HeaderFieldText). For the
// three Equals kinds the literal is one of the values: the whole From
// addresses, the From domains (lower case), the whole To addresses.
// Always: no literal is required.
enum class TFilterLiteralField : uint8_t {
    Always, Subject, MessageText, SenderUser, SenderDomain, HeaderField,
    EqualsFromAddress, EqualsFromDomain, EqualsToAddress
};

// A kind's own judging code: whether a definition of the kind holds, and the
// literal it needs (TGeneralFilterRecord::Match and RequiredLiteral).
using TFilterHolds = bool (*)(const TGeneralFilterRecord& definition, const TFilterJudgement& judgement);
using TFilterLiteral = TFilterLiteralField (*)(const TGeneralFilterRecord& definition, const TPreparedPattern* pattern,
                                               std::string& literal, std::vector<std::string>* others);

namespace judging {
bool SenderHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool SubjectHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool MessageTextHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool HeaderHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool PriorityHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool DateHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool SizeHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool AttachmentHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
// The test of a priority, date or size definition on the values it reads,
// so that a loop over many filters can keep them apart from the
// definitions (PriorityHolds, DateHolds and SizeHolds are this test).
struct TNumberTest {
    enum class TValue : uint8_t { None, Priority, Date, Size };
    TValue value = TValue::None;  // None: the definition is of another kind
    uint8_t condition = 0;
    bool byDay = false;  // a date compared by the day
    double from = 0, to = 0;
};
TNumberTest NumberTestOf(const TGeneralFilterRecord&);
bool NumberTestHolds(const TNumberTest&, const TMessageRecord&, TFilterMessageContext&);
bool FriendAddressHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool FriendDomainHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool MailingListHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool InvalidSenderAddressHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool SenderNotReplyAddressHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool SenderEqualsRecipientHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool RecipientNotYoursHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool InvalidDateFieldHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
bool InvalidReceivedFieldHolds(const TGeneralFilterRecord&, const TFilterJudgement&);
TFilterLiteralField SenderLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                  std::vector<std::string>*);
TFilterLiteralField SubjectLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                   std::vector<std::string>*);
TFilterLiteralField MessageTextLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                       std::vector<std::string>*);
TFilterLiteralField HeaderLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                  std::vector<std::string>*);
TFilterLiteralField FriendAddressLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                         std::vector<std::string>*);
TFilterLiteralField FriendDomainLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                        std::vector<std::string>*);
TFilterLiteralField MailingListLiteral(const TGeneralFilterRecord&, const TPreparedPattern*, std::string&,
                                       std::vector<std::string>*);
}  // namespace judging

// A set of condition codes (0 to 22) as bits.
constexpr uint32_t Conditions(std::initializer_list<int> codes) {
    uint32_t bits = 0;
    for (int code : codes) bits |= 1u << code;
    return bits;
}

struct TFilterKind {
    uint8_t code;
    // The kind's name in the filters dialog's settings keys ("<name>FilterViewColSortDirection<n>").
    const char* name;
    TFilterKindGroup group;
    // Its name (FilterTexts), and its plural in the list of categories (0 for none).
    int nameText;
    int listText;
    TFilterEditorKind editor;
    TFilterLookIn lookIn;
    TFilterValues values;
    uint32_t conditions;
    // Offers Accept among its actions; Ignore; the kill actions that mail first
    // (complaint, error message).
    bool offersAccept;
    bool offersIgnore;
    bool offersComplaint;
    bool offersErrorMessage;
    // A complaint may go to the message's sender (not where the sender's
    // address is what the kind finds invalid).
    bool complainsToSender;
    // Judges a definition's wildcard pattern (the option counts for no other kind).
    bool takesPattern;
    // Whether a definition holds (null: never, as for the country list,
    // which is judged apart), and the literal it needs (null: none).
    TFilterHolds holds;
    TFilterLiteral literal;
    // A friend's description, with the kind's name and without (FilterTexts,
    // 0 for the kinds described by their condition).
    int describedAs;
    int valueAs;
};

namespace kinds {
using G = TFilterKindGroup;
using E = TFilterEditorKind;
using V = TFilterValues;
using L = TFilterLookIn;
inline constexpr uint32_t kAddressConditions = Conditions({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17});
inline constexpr uint32_t kTextConditions = Conditions({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17});
inline constexpr uint32_t kBodyConditions = Conditions({1, 2, 3, 4, 6, 9, 11, 17});
inline constexpr uint32_t kHeaderConditions = Conditions({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
inline constexpr uint32_t kRangeConditions = Conditions({4, 5, 18, 19, 20, 21, 22});
inline constexpr uint32_t kPresenceConditions = Conditions({13, 14});
}  // namespace kinds

inline constexpr std::array kFilterKinds{
    // clang-format off
    TFilterKind{.code = ftSender, .name = "Sender", .group = kinds::G::Category,
                .nameText = sCategoryNames + 0, .listText = sCategoryListNames + 0,
                .editor = kinds::E::Sender, .lookIn = kinds::L::SenderAddresses, .values = kinds::V::Texts,
                .conditions = kinds::kAddressConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::SenderHolds, .literal = judging::SenderLiteral,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftSubject, .name = "Subject", .group = kinds::G::Category,
                .nameText = sCategoryNames + 1, .listText = sCategoryListNames + 1,
                .editor = kinds::E::SubjectMessageText, .lookIn = kinds::L::Subject, .values = kinds::V::Texts,
                .conditions = kinds::kTextConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = true,
                .holds = judging::SubjectHolds, .literal = judging::SubjectLiteral,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftMessageText, .name = "MessageText", .group = kinds::G::Category,
                .nameText = sCategoryNames + 2, .listText = sCategoryListNames + 2,
                .editor = kinds::E::SubjectMessageText, .lookIn = kinds::L::MessageText, .values = kinds::V::Texts,
                .conditions = kinds::kBodyConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = true,
                .holds = judging::MessageTextHolds, .literal = judging::MessageTextLiteral,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftCountry, .name = "Country", .group = kinds::G::Category,
                .nameText = sCategoryNames + 3, .listText = sCategoryListNames + 3,
                .editor = kinds::E::None, .lookIn = kinds::L::Countries, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = false, .offersComplaint = false, .offersErrorMessage = false,
                .complainsToSender = true, .takesPattern = false,
                .holds = nullptr, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftHeader, .name = "Header", .group = kinds::G::Category,
                .nameText = sCategoryNames + 4, .listText = sCategoryListNames + 4,
                .editor = kinds::E::Header, .lookIn = kinds::L::NamedHeader, .values = kinds::V::Texts,
                .conditions = kinds::kHeaderConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::HeaderHolds, .literal = judging::HeaderLiteral,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftPriority, .name = "Priority", .group = kinds::G::Category,
                .nameText = sCategoryNames + 5, .listText = sCategoryListNames + 5,
                .editor = kinds::E::Priority, .lookIn = kinds::L::Priority, .values = kinds::V::Priorities,
                .conditions = kinds::kRangeConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::PriorityHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftDate, .name = "Date", .group = kinds::G::Category,
                .nameText = sCategoryNames + 6, .listText = sCategoryListNames + 6,
                .editor = kinds::E::Date, .lookIn = kinds::L::Date, .values = kinds::V::Dates,
                .conditions = kinds::kRangeConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::DateHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftSize, .name = "Size", .group = kinds::G::Category,
                .nameText = sCategoryNames + 7, .listText = sCategoryListNames + 7,
                .editor = kinds::E::Size, .lookIn = kinds::L::Size, .values = kinds::V::Sizes,
                .conditions = kinds::kRangeConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::SizeHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftAttachment, .name = "Attachment", .group = kinds::G::Category,
                .nameText = sCategoryNames + 8, .listText = sCategoryListNames + 8,
                .editor = kinds::E::Attachment, .lookIn = kinds::L::Attachments, .values = kinds::V::None,
                .conditions = kinds::kPresenceConditions,
                .offersAccept = true, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::AttachmentHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftFriendAddress, .name = "FriendAddress", .group = kinds::G::Friend,
                .nameText = sFriendCategoryNames + 0, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::SenderAddresses, .values = kinds::V::Texts,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::FriendAddressHolds, .literal = judging::FriendAddressLiteral,
                .describedAs = sFromUser, .valueAs = sUserIs},
    TFilterKind{.code = ftFriendDomain, .name = "FriendDomain", .group = kinds::G::Friend,
                .nameText = sFriendCategoryNames + 1, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::SenderAddresses, .values = kinds::V::Texts,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::FriendDomainHolds, .literal = judging::FriendDomainLiteral,
                .describedAs = sFromDomain, .valueAs = sDomainIs},
    TFilterKind{.code = ftMailingList, .name = "MailingList", .group = kinds::G::Friend,
                .nameText = sFriendCategoryNames + 2, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::SenderAddresses, .values = kinds::V::Texts,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = false, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::MailingListHolds, .literal = judging::MailingListLiteral,
                .describedAs = sFromMailingList, .valueAs = sMailingListIs},
    TFilterKind{.code = ftInvalidSenderAddress, .name = "InvalidSenderAddress", .group = kinds::G::Check,
                .nameText = sCheckCategoryNames + 0, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::Header, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = true, .offersComplaint = true, .offersErrorMessage = false,
                .complainsToSender = false, .takesPattern = false,
                .holds = judging::InvalidSenderAddressHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftSenderNotReplyAddress, .name = "SenderNotReplyAddress", .group = kinds::G::Check,
                .nameText = sCheckCategoryNames + 1, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::Header, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = true, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::SenderNotReplyAddressHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftSenderEqualsRecipient, .name = "SenderEqualsRecipient", .group = kinds::G::Check,
                .nameText = sCheckCategoryNames + 2, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::Header, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = true, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::SenderEqualsRecipientHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftRecipientNotYours, .name = "RecipientNotYours", .group = kinds::G::Check,
                .nameText = sCheckCategoryNames + 3, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::Header, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = true, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::RecipientNotYoursHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftInvalidDateField, .name = "InvalidDateField", .group = kinds::G::Check,
                .nameText = sCheckCategoryNames + 4, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::Header, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = true, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::InvalidDateFieldHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    TFilterKind{.code = ftInvalidReceivedField, .name = "InvalidReceivedField", .group = kinds::G::Check,
                .nameText = sCheckCategoryNames + 5, .listText = 0,
                .editor = kinds::E::None, .lookIn = kinds::L::Header, .values = kinds::V::None,
                .conditions = 0,
                .offersAccept = false, .offersIgnore = true, .offersComplaint = true, .offersErrorMessage = true,
                .complainsToSender = true, .takesPattern = false,
                .holds = judging::InvalidReceivedFieldHolds, .literal = nullptr,
                .describedAs = 0, .valueAs = 0},
    // clang-format on
};

// Each code's place in the table; -1 for a code no kind has.
inline constexpr std::array<int8_t, 256> kFilterKindPlaces = [] {
    std::array<int8_t, 256> places{};
    places.fill(-1);
    for (size_t n = 0; n < kFilterKinds.size(); ++n) places[kFilterKinds[n].code] = static_cast<int8_t>(n);
    return places;
}();

// The kind of a code; nullptr for a code no kind has.
constexpr const TFilterKind* FindFilterKind(int code) {
    if (code < 0 || code >= static_cast<int>(kFilterKindPlaces.size()) || kFilterKindPlaces[code] < 0) return nullptr;
    return &kFilterKinds[static_cast<size_t>(kFilterKindPlaces[code])];
}

// What the definitions of a code hold; nothing for a code no kind has.
constexpr TFilterValues FilterValuesOf(int code) {
    const TFilterKind* kind = FindFilterKind(code);
    return kind ? kind->values : TFilterValues::None;
}
constexpr bool IsFilterKindGroup(int code, TFilterKindGroup group) {
    const TFilterKind* kind = FindFilterKind(code);
    return kind && kind->group == group;
}
constexpr bool LooksIn(int code, TFilterLookIn part) {
    const TFilterKind* kind = FindFilterKind(code);
    return kind && kind->lookIn == part;
}
constexpr bool ComplainsToSender(int code) {
    const TFilterKind* kind = FindFilterKind(code);
    return !kind || kind->complainsToSender;
}
constexpr bool TakesPattern(int code) {
    const TFilterKind* kind = FindFilterKind(code);
    return kind && kind->takesPattern;
}

// The kinds of a group, in code order, and their number.
constexpr size_t CountFilterKinds(TFilterKindGroup group) {
    size_t n = 0;
    for (const TFilterKind& kind : kFilterKinds) n += kind.group == group ? 1 : 0;
    return n;
}

constexpr size_t CountFilterKindsWithEditor() {
    size_t n = 0;
    for (const TFilterKind& kind : kFilterKinds) n += kind.editor != TFilterEditorKind::None ? 1 : 0;
    return n;
}

// The categories' codes run from 0 up, one after the other: a category's
// code is its place among the category switches.
inline constexpr size_t kFilterCategoryCount = CountFilterKinds(TFilterKindGroup::Category);
static_assert([] {
    for (size_t n = 0; n < kFilterCategoryCount; ++n)
        if (kFilterKinds[n].code != n || kFilterKinds[n].group != TFilterKindGroup::Category) return false;
    return true;
}());

// The header checks' codes run on from the first one, one after the other:
// a check's place among them is its code less the first.
inline constexpr size_t kFilterCheckCount = CountFilterKinds(TFilterKindGroup::Check);
inline constexpr size_t kFirstFilterCheck = kFilterKinds.size() - kFilterCheckCount;
static_assert([] {
    for (size_t n = 0; n < kFilterCheckCount; ++n) {
        const TFilterKind& kind = kFilterKinds[kFirstFilterCheck + n];
        if (kind.group != TFilterKindGroup::Check || kind.code != kFilterKinds[kFirstFilterCheck].code + n)
            return false;
    }
    return true;
}());
// The category switch of a code (its place among the switches); -1 for the
// kinds without one.
constexpr int CategorySwitchOf(int code) { return IsFilterKindGroup(code, TFilterKindGroup::Category) ? code : -1; }

// The code of the check-th header check.
constexpr int FilterCheckCode(int check) { return kFilterKinds[kFirstFilterCheck].code + check; }

// The type sets the filters file and the dialogs select by: the kinds of
// the groups given, and with the filters file's categories only (the
// country list is kept apart).
constexpr TFilterTypeSet FilterKindsOf(std::initializer_list<TFilterKindGroup> groups, bool stored = true) {
    TFilterTypeSet set;
    for (const TFilterKind& kind : kFilterKinds) {
        if (stored && kind.code == ftCountry) continue;
        for (TFilterKindGroup group : groups)
            if (kind.group == group) set.Include(kind.code);
    }
    return set;
}

inline constexpr TFilterTypeSet AllFilterTypes =
    FilterKindsOf({TFilterKindGroup::Category, TFilterKindGroup::Friend, TFilterKindGroup::Check});
inline constexpr TFilterTypeSet NonFriendFilterTypes =
    FilterKindsOf({TFilterKindGroup::Category, TFilterKindGroup::Check});
inline constexpr TFilterTypeSet FriendFilterTypes = FilterKindsOf({TFilterKindGroup::Friend});
inline constexpr TFilterTypeSet HeaderCheckFilterTypes = FilterKindsOf({TFilterKindGroup::Check});
static_assert(AllFilterTypes == TFilterTypeSet{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 64, 65, 66, 67, 68, 69});

// Which filter categories take part in an evaluation, by their codes (the
// settings "FilterTypeActive<code>"). Friend entries and the fixed header
// checks have no switch.
using TFilterCategorySwitches = std::array<bool, kFilterCategoryCount>;
inline constexpr TFilterCategorySwitches AllFilterCategoriesActive = [] {
    TFilterCategorySwitches all{};
    all.fill(true);
    return all;
}();

}  // namespace filtering
