/*
 * Pins the texts, codes and rules that the filter dialogs draw on: names looked up by code, lists
 * filled for a filter type, the inputs a condition takes, and the complain-to menu. The expected
 * codes are mostly bare numbers, so renumbering a constant fails here even if its text stays the
 * same. Fill functions run repeatedly on one list to show that each call replaces what the
 * previous one left. The tests share nothing but the library's constants, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "filtering/FilterVocabulary.h"

using filtering::AllFilterTypes;
using filtering::BuildComplainToMenu;
using filtering::ConditionNeedsValue;
using filtering::ConditionTextOptions;
using filtering::FillActions;
using filtering::FillActionsForCategory;
using filtering::FillAddressHeaders;
using filtering::FillConditions;
using filtering::FillFilterCategories;
using filtering::FillPriorities;
using filtering::FormatHeaderName;
using filtering::FriendFilterTypes;
using filtering::GetActionName;
using filtering::GetComplainToMenuMask;
using filtering::GetConditionName;
using filtering::GetFilterCategoryName;
using filtering::GetPriorityName;
using filtering::HeaderCheckFilterTypes;
using filtering::IgnoreActionTypes;
using filtering::KillActionTypes;
using filtering::NonFriendFilterTypes;
using filtering::SetComplainToMenuChecks;
using filtering::TCodedTextList;
using filtering::TComplainToMenu;
using filtering::cmpAbuse;
using filtering::cmpPostmaster;
using filtering::cmpSender;
using filtering::ctBetween;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctIsPresent;
using filtering::ctLessOrEqual;
using filtering::ctMostlyNumbers;
using filtering::ctNoCondition;
using filtering::ctNone;
using filtering::ctUppercase;
using filtering::faAccept;
using filtering::faFriend;
using filtering::faIgnore;
using filtering::faNone;
using filtering::ftAttachment;
using filtering::ftCountry;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftHeader;
using filtering::ftInvalidDateField;
using filtering::ftInvalidReceivedField;
using filtering::ftInvalidSenderAddress;
using filtering::ftMailingList;
using filtering::ftMessageText;
using filtering::ftPriority;
using filtering::ftSender;
using filtering::ftSenderNotReplyAddress;
using filtering::ftSize;
using filtering::ftSubject;
using filtering::prLowest;

namespace {
// Keeps the order and drops the texts, so that one vector comparison checks both which entries a
// list holds and their sequence.
std::vector<int> Codes(const TCodedTextList& list) {
    std::vector<int> codes;
    for (const auto& item : list) codes.push_back(item.Code);
    return codes;
}
}  // namespace

TEST(FilterVocabulary, NamesOfTypesConditionsActionsAndPriorities) {
    EXPECT_EQ(GetFilterCategoryName(ftSender), "Sender");
    EXPECT_EQ(GetFilterCategoryName(ftAttachment), "Attachment");
    EXPECT_EQ(GetFilterCategoryName(ftMailingList), "Mailing list");
    EXPECT_EQ(GetFilterCategoryName(ftInvalidReceivedField), "Invalid received field in header");
    // A code without a type gives an empty text, not a failure. 12 and 70 each lie one past a code
    // that AllFilterTypes holds, 11 and 69.
    EXPECT_EQ(GetFilterCategoryName(12), "");
    EXPECT_EQ(GetFilterCategoryName(70), "");

    EXPECT_EQ(GetConditionName(ctNoCondition, ftSender), "(No condition)");
    EXPECT_EQ(GetConditionName(ctIsPresent, ftHeader), "Is present");
    EXPECT_EQ(GetConditionName(ctMostlyNumbers, ftSubject), "Is mostly numbers");
    EXPECT_EQ(GetConditionName(ctUppercase, ftSubject), "Is uppercase");
    // The wording follows the type as well as the code. Priorities read the other way round
    // because their numbers fall as importance rises: 4 is "Lowest", so a greater number is
    // "Under".
    EXPECT_EQ(GetConditionName(ctGreater, ftSize), "Greater than");
    EXPECT_EQ(GetConditionName(ctGreater, ftDate), "Later than");
    EXPECT_EQ(GetConditionName(ctGreater, ftPriority), "Under");
    EXPECT_EQ(GetConditionName(ctLessOrEqual, ftSize), "Less than or equal to");
    EXPECT_EQ(GetConditionName(ctLessOrEqual, ftDate), "Earlier than or equal to");
    EXPECT_EQ(GetConditionName(ctLessOrEqual, ftPriority), "Over or equal to");
    EXPECT_EQ(GetConditionName(ctBetween, ftDate), "Between");
    EXPECT_EQ(GetConditionName(ctNone, ftSubject), "Equals");
    EXPECT_EQ(GetConditionName(23, ftSubject), "");

    EXPECT_EQ(GetActionName(faAccept), "Accept");
    EXPECT_EQ(GetActionName(faIgnore), "Ignore");
    EXPECT_EQ(GetActionName(7), "");
    // faFriend is a named constant with no text, so an empty name doesn't prove that an action
    // code is unknown.
    EXPECT_EQ(GetActionName(faFriend), "");
    EXPECT_EQ(GetPriorityName(prLowest), "Lowest");
    EXPECT_EQ(GetPriorityName(5), "");
    EXPECT_EQ(FormatHeaderName("X-Mailer"), "Header 'X-Mailer'");
}

TEST(FilterVocabulary, ListsForTheDialogs) {
    // The stale entry shows that filling clears the list first; otherwise 99 would lead the codes
    // compared below.
    TCodedTextList list{{"stale", 99}};
    FillFilterCategories(list);
    EXPECT_EQ(Codes(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(list[0].Text, "Sender filters");
    EXPECT_EQ(list[3].Text, "Country Filters");

    FillPriorities(list);
    // Position and code differ here: row 0 holds code 4. A dialog has to map the selected row
    // through Code.
    EXPECT_EQ(Codes(list), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(list[0].Text, "Lowest");

    FillAddressHeaders(list);
    // Each header is a single bit, so a choice of several can be joined into one mask. 256 is
    // skipped, so the ninth row is 512 and a code can't be computed from its row.
    EXPECT_EQ(Codes(list), (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128, 512}));
    EXPECT_EQ(list.back().Text, "X-Complain-To");

    FillActions(list);
    // Code 6, "Ignore", isn't in the general list; it appears just where a type offers it.
    EXPECT_EQ(Codes(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(FilterVocabulary, ConditionsOfferedPerType) {
    struct Case {
        int type;
        std::vector<int> codes;
    } cases[] = {
        {ftSender, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17}},
        {ftSubject, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17}},
        {ftMessageText, {1, 2, 3, 4, 6, 9, 11, 17}},
        {ftCountry, {}},
        {ftHeader, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {ftPriority, {4, 5, 18, 19, 20, 21, 22}},
        {ftDate, {4, 5, 18, 19, 20, 21, 22}},
        {ftSize, {4, 5, 18, 19, 20, 21, 22}},
        {ftAttachment, {13, 14}},
        {ftFriendAddress, {}},
        {ftInvalidDateField, {}},
    };
    // One list serves all cases, so a type with no conditions also proves that the rows of the
    // type before it are gone.
    TCodedTextList list;
    for (const auto& c : cases) {
        FillConditions(c.type, list);
        EXPECT_EQ(Codes(list), c.codes) << c.type;
    }
    FillConditions(ftSender, list);
    EXPECT_EQ(list.front().Text, "(No condition)");
    FillConditions(ftAttachment, list);
    EXPECT_EQ(list[0].Text, "Is missing");
    EXPECT_EQ(list[1].Text, "Is present");
    FillConditions(ftDate, list);
    // Row 2 of {4, 5, 18, ...} is code 18, and its text shows that the type reaches the name
    // lookup: "Later than", not "Greater than".
    EXPECT_EQ(list[2].Text, "Later than");
}

TEST(FilterVocabulary, ActionsOfferedPerType) {
    // The codes are in display order. Fixed checks put 6 before 1, and an invalid sender address
    // stops at 4 while the other two checks shown go on to 5.
    struct Case {
        int type;
        std::vector<int> codes;
    } cases[] = {
        {ftSender, {0, 1, 2, 3, 4, 5}},     {ftAttachment, {0, 1, 2, 3, 4, 5}},
        {ftCountry, {1, 2, 3}},             {ftFriendAddress, {1, 2, 3, 4, 5}},
        {ftMailingList, {1, 2, 3, 4, 5}},   {ftInvalidSenderAddress, {6, 1, 2, 3, 4}},
        {ftSenderNotReplyAddress, {6, 1, 2, 3, 4, 5}}, {ftInvalidReceivedField, {6, 1, 2, 3, 4, 5}},
    };
    TCodedTextList list;
    for (const auto& c : cases) {
        FillActionsForCategory(c.type, list);
        EXPECT_EQ(Codes(list), c.codes) << c.type;
    }
    FillActionsForCategory(ftInvalidSenderAddress, list);
    EXPECT_EQ(list.front().Text, "Ignore");
}

TEST(FilterVocabulary, ValueAndOptionRulesOfConditions) {
    // 23 is one past the highest condition code offered, so the loop also covers an unknown code,
    // which needs no value and has no options.
    for (int code = 0; code <= 23; ++code) {
        // between starts as true, so a call that leaves it untouched fails for each code other
        // than ctBetween.
        bool needs = false, between = true;
        const bool expected = (code >= 1 && code <= 7) || code == 9 || code == 10 || (code >= 18 && code <= 22);
        EXPECT_EQ(ConditionNeedsValue(code, &needs, &between), expected) << code;
        EXPECT_EQ(needs, expected) << code;
        EXPECT_EQ(between, code == ctBetween) << code;
        bool cs = false, address = false, wildcard = false;
        const bool offered = (code >= 1 && code <= 7) || code == 9 || code == 10;
        // The three text options come all together (mask 7) or not at all. Codes 18 to 22 take a
        // value but no text options: for 20, needs is true and the mask is 0.
        EXPECT_EQ(ConditionTextOptions(code, &cs, &address, &wildcard), offered ? 7 : 0) << code;
        EXPECT_EQ(cs && address && wildcard, offered) << code;
    }
    // The output pointers may be left out when the return value is enough.
    EXPECT_TRUE(ConditionNeedsValue(ctContains));
    EXPECT_EQ(ConditionTextOptions(ctEquals), 7);
}

TEST(FilterVocabulary, ComplainToMenuRules) {
    TComplainToMenu menu = BuildComplainToMenu();
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].Text, "&Sender");
    EXPECT_EQ(menu[4].Text, "'&webmaster' account");
    EXPECT_EQ(menu[3].Bit, cmpPostmaster);

    // Setting the checks also clears the items whose bit isn't in the mask, as item 1 shows.
    SetComplainToMenuChecks(menu, cmpSender | cmpAbuse, ftSubject);
    EXPECT_TRUE(menu[0].Visible);
    EXPECT_TRUE(menu[0].Checked);
    EXPECT_TRUE(menu[2].Checked);
    EXPECT_FALSE(menu[1].Checked);
    EXPECT_EQ(GetComplainToMenuMask(menu, ftSubject), cmpSender | cmpAbuse);

    // The same mask with another type: the sender item is hidden and loses its check although its
    // bit is set.
    SetComplainToMenuChecks(menu, cmpSender | cmpAbuse, ftInvalidSenderAddress);
    EXPECT_FALSE(menu[0].Visible);
    EXPECT_FALSE(menu[0].Checked);
    menu[0].Checked = true;  // a hidden item that is checked anyway
    // Reading the mask applies the type's rule again and doesn't rely on Checked alone, so the
    // hidden item's bit stays out.
    EXPECT_EQ(GetComplainToMenuMask(menu, ftInvalidSenderAddress), cmpAbuse);
}

TEST(FilterVocabulary, ConstantSets) {
    EXPECT_FALSE(AllFilterTypes.Contains(ftCountry));
    for (int code : {0, 1, 2, 4, 8, 9, 11, 64, 69}) EXPECT_TRUE(AllFilterTypes.Contains(code)) << code;
    EXPECT_FALSE(AllFilterTypes.Contains(12));
    EXPECT_FALSE(AllFilterTypes.Contains(70));
    EXPECT_FALSE(NonFriendFilterTypes.Contains(ftFriendDomain));
    EXPECT_TRUE(NonFriendFilterTypes.Contains(ftInvalidSenderAddress));
    EXPECT_TRUE(FriendFilterTypes.Contains(ftMailingList));
    EXPECT_FALSE(HeaderCheckFilterTypes.Contains(ftMailingList));
    // Code c sits in byte c / 8 at bit c % 8. 64 to 69 fill bits 0 to 5 of byte 8, hence 0x3F;
    // 0xF7 in byte 0 lacks just bit 3, the country type.
    EXPECT_EQ(AllFilterTypes.Bytes[8], 0x3F) << "codes 64 to 69 in the ninth byte";
    EXPECT_EQ(AllFilterTypes.Bytes[0], 0xF7);
    // 0x38 has bits 3, 4 and 5 set, so the kill actions are codes 3 to 5.
    EXPECT_EQ(KillActionTypes.Bits, 0x38);
    EXPECT_TRUE(IgnoreActionTypes.Contains(faIgnore));
    EXPECT_FALSE(KillActionTypes.Contains(faNone));
}
