/*
 * Builds the fixed messages and filters that benchmarks run against, and writes such filters to
 * the filters file. Message text comes from a seeded word generator and the header from one
 * template, so a given kind has the same content in each run. The filters search mostly for
 * made-up tokens that the generated text does not contain, which makes a filter run go on through
 * the list; an early match can be put at the front instead. The filter list can be used in memory
 * or written out, in which case the stored ids come back in the order of the definitions.
 */
#include "support/BenchCorpus.h"

#include <cstdint>
#include <cstdlib>

#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "platform/FileSystem.h"
#include "support/BenchFolder.h"

using filtering::DefaultLookInMask;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::ctContains;
using filtering::ctContainsWord;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctLess;
using filtering::ctNoCondition;
using filtering::faAccept;
using filtering::faKill;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::foAddressPartOnly;
using filtering::foWildcard;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftHeader;
using filtering::ftInvalidSenderAddress;
using filtering::ftMessageText;
using filtering::ftPriority;
using filtering::ftSender;
using filtering::ftSize;
using filtering::ftSubject;
using filtering::liFrom;
using filtering::liReceived;
using filtering::liTo;

namespace bench {

namespace {

const char* const kWords[] = {"meeting", "report", "lunch", "quarterly", "budget", "review", "project", "team",
                              "schedule", "update", "thanks", "please", "attached", "draft", "notes", "call",
                              "tomorrow", "office", "client", "invoice", "numbers", "plan", "agenda", "summary"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// A fixed sequence of words, about `size` bytes; every `lineEvery` words a line break.
std::string Words(size_t size, uint32_t seed, bool html) {
    std::string text;
    uint32_t state = seed;
    int n = 0;
    while (text.size() < size) {
        // The unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same words
        // on any platform. The index is taken from the upper bits because the low bits of such a
        // generator repeat after short cycles. Seed 1 gives 1103527590, shifted 16838, modulo 24
        // words 14: "notes".
        state = state * 1103515245u + 12345u;
        const char* word = kWords[(state >> 16) % kWordCount];
        // A paragraph opens before word 0, 12, 24 and so on. As n is raised before the closing
        // test, it closes after the twelfth word. The size is tested between words, so the text
        // can run slightly past it and can end inside a paragraph.
        if (html && n % 12 == 0) text += "<p>";
        if (html && n % 7 == 3)
            text += std::string("<b>") + word + "</b>";
        else
            text += word;
        ++n;
        if (html && n % 12 == 0)
            text += "</p>\r\n";
        else
            text += n % 14 == 0 ? ".\r\n" : " ";
    }
    return text;
}

// Content-Type comes last so that the caller's value, with any boundary, can simply be appended;
// no line break follows it. MakeFilterMix relies on the word "report" in the subject for its early
// match, so changing the subject can change what that benchmark measures.
std::string Header(const std::string& contentType) {
    return "Received: from mail.example.com (mail.example.com [192.0.2.10]) by mx.example.org; "
           "Tue, 1 Jun 2004 10:00:00 +0200\r\n"
           "Received: from relay.example.net (relay.example.net [198.51.100.7]) by mail.example.com; "
           "Tue, 1 Jun 2004 09:59:58 +0200\r\n"
           "Received: from [10.1.2.3] (helo=desk.example.net) by relay.example.net; Tue, 1 Jun 2004 09:59:50 +0200\r\n"
           "Message-Id: <20040601095950.1234@desk.example.net>\r\n"
           "From: \"Pat Sender\" <pat.sender@example.net>\r\n"
           "Reply-To: pat.sender@example.net\r\n"
           "To: \"Me\" <me@example.org>, team@lists.example.org\r\n"
           "Cc: boss@example.org\r\n"
           "Subject: Quarterly report and meeting notes\r\n"
           "Date: Tue, 1 Jun 2004 09:59:40 +0200\r\n"
           "X-Mailer: Desk Mail 5.1\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: " + contentType;
}

}  // namespace

const char* MessageKindName(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Plain: return "plain 4 KB";
        case TMessageKind::Html: return "html 64 KB";
        case TMessageKind::Multipart: return "multipart 1 MB";
    }
    // Reached only for a value outside the enumeration. With no default case, compilers can warn
    // when a new kind has no label.
    return "";
}

const std::string& CorpusAccount() {
    static const std::string account = "me@example.org";
    return account;
}

// The kinds differ in body size and structure but share the header lines apart from Content-Type.
// Priority and date are fixed too, and the priority and date filters of MakeFilterMix are set
// against these values.
TMessageRecord MakeCorpusMessage(TMessageKind kind) {
    TMessageRecord m;
    m.priority = 2;
    m.messageDate = 38139.4;
    switch (kind) {
        case TMessageKind::Plain:
            m.SetHeaderText(Header("text/plain; charset=us-ascii"));
            m.AddPart({0, 0, "", Words(4 * 1024, 1, false)});
            break;
        case TMessageKind::Html:
            m.SetHeaderText(Header("text/html; charset=us-ascii"));
            m.AddPart({0, 0, "", "<html><body>\r\n" + Words(64 * 1024, 2, true) + "</body></html>"});
            break;
        case TMessageKind::Multipart:
            m.SetHeaderText(Header("multipart/mixed; boundary=\"b1\""));
            // Each body has its own seed, so the word sequences differ. The two text parts ask for
            // 256 and 760 KB, together 1016 KB, which gives the "1 MB" of the label.
            m.AddPart({0, 0, "Content-Type: text/plain; charset=us-ascii", Words(256 * 1024, 3, false)});
            m.AddPart({0, 0, "Content-Type: text/html; charset=us-ascii",
                       "<html><body>\r\n" + Words(760 * 1024, 4, true) + "</body></html>"});
            m.AddAttachment({0, 0, "Content-Type: application/pdf; name=\"report.pdf\"", "/tmp/report.pdf"});
            break;
    }
    size_t size = m.header.size();
    for (const auto& part : m.textParts) size += part.body.size() + part.header.size();
    // The comparison counts as 0 or 1, so only the multipart message, the one with an attachment,
    // gets 65536 bytes on top of its header and text parts.
    m.size = static_cast<uint32_t>(size + 64 * 1024 * (kind == TMessageKind::Multipart));
    return m;
}

// The filter type follows i % 16, so a count of 16 or more covers each case of the switch. The
// count must not be negative, since the cast would turn it into a huge size for reserve.
std::vector<TGeneralFilterRecord> MakeFilterMix(int count, bool earlyMatch) {
    std::vector<TGeneralFilterRecord> filters;
    filters.reserve(static_cast<size_t>(count));
    static const uint8_t actions[] = {faSpam, faPossibleSpam, faKill, faAccept};
    for (int i = 0; i < count; ++i) {
        TGeneralFilterRecord d;
        d.Clear();
        // The trailing x keeps one token from being contained in another: "zq1" would be found in
        // "zq12", but "zq1x" is not found in "zq12x".
        const std::string token = "zq" + std::to_string(i) + "x";
        // As 16 is a multiple of 4, a filter kind gets the same action each time it comes round.
        // Cases 13, 14 and 15 replace it: the friend filters accept, and the last group marks
        // possible spam.
        d.FilterActionType = actions[i % 4];
        switch (i % 16) {
            case 0:
                d.FilterType = ftSender;
                d.ConditionType1 = ctContains;
                d.ConditionText1 = token;
                d.ConditionType2 = ctNoCondition;
                d.ConditionExtInfo = DefaultLookInMask;
                break;
            case 1:
                d.FilterType = ftSender;
                // The first condition is off here and the second carries the text, the reverse of
                // case 0.
                d.ConditionType1 = ctNoCondition;
                d.ConditionType2 = ctEndsWith;
                d.ConditionText2 = token + ".example";
                d.ConditionExtInfo = liFrom | liReceived | liTo;
                break;
            case 2: d.FilterType = ftSubject; d.ConditionType1 = ctContains; d.ConditionText1 = token; break;
            case 3: d.FilterType = ftSubject; d.ConditionType1 = ctContainsWord; d.ConditionText1 = token; break;
            case 4:
                d.FilterType = ftSubject;
                d.ConditionType1 = ctContains;
                d.Options = foWildcard;
                // The token stands at the head of this pattern, while case 7 puts it at the tail,
                // after a word that the generated text also lacks.
                TGeneralFilterRecord::CompilePattern(d, token + "*free?money");
                break;
            case 5: d.FilterType = ftMessageText; d.ConditionType1 = ctContains; d.ConditionText1 = token; break;
            case 6: d.FilterType = ftMessageText; d.ConditionType1 = ctContainsWord; d.ConditionText1 = token; break;
            case 7:
                d.FilterType = ftMessageText;
                d.ConditionType1 = ctContains;
                d.Options = foWildcard;
                TGeneralFilterRecord::CompilePattern(d, "viagra*" + token);
                break;
            case 8:
                d.FilterType = ftHeader;
                d.ConditionType1 = ctContains;
                d.ConditionText1 = token;
                d.ConditionText2 = "X-Mailer";
                break;
            case 9:
                d.FilterType = ftHeader;
                d.ConditionType1 = ctEquals;
                d.ConditionText1 = token + "@example.com";
                d.ConditionText2 = "Received(Except First)";
                d.Options = foAddressPartOnly;
                break;
            // The next three compare numbers with limits the corpus messages do not meet: priority
            // 0 against their 2, more than 100 MiB against about 1 MB, and a date before 1.0
            // against 38139.4.
            case 10: d.FilterType = ftPriority; d.ConditionType1 = ctEquals; d.Priority1From = 0; break;
            case 11: d.FilterType = ftSize; d.ConditionType1 = ctGreater; d.Size1From = 100 * 1024 * 1024; break;
            case 12: d.FilterType = ftDate; d.ConditionType1 = ctLess; d.Date1From = 1.0; break;
            case 13: d.FilterType = ftFriendAddress; d.ConditionType1 = ctEquals; d.ConditionText1 = token + "@friends.example"; d.FilterActionType = faAccept; break;
            case 14: d.FilterType = ftFriendDomain; d.ConditionType1 = ctEquals; d.ConditionText1 = token + ".example"; d.FilterActionType = faAccept; break;
            // Steps through six consecutive type values, so those constants must stay adjacent. i
            // = 15 gives offset 0, 31 gives 1, 95 gives 5, and 111 starts again at 0.
            case 15: d.FilterType = static_cast<uint8_t>(ftInvalidSenderAddress + (i / 16) % 6); d.FilterActionType = faPossibleSpam; break;
        }
        filters.push_back(d);
    }
    // Overwrites the first filter rather than adding one, so the count stays as asked. "report" is
    // a word of the corpus subject. The test on count protects front(), which is undefined on an
    // empty vector.
    if (earlyMatch && count > 0) {
        TGeneralFilterRecord& first = filters.front();
        first.Clear();
        first.FilterType = ftSubject;
        first.ConditionType1 = ctContainsWord;
        first.ConditionText1 = "report";
        first.FilterActionType = faSpam;
    }
    return filters;
}

// The folder is made on the first call and shared by later ones, because a local static is
// initialised once.
const std::string& BenchProgramFolder() {
    static const std::string folder = MakeProgramFolder(true);
    return folder;
}

std::vector<int64_t> WriteFilterMix(int count, bool earlyMatch) {
    return WriteFiltersFile(MakeFilterMix(count, earlyMatch));
}

// Replaces the whole filters file and returns one id per definition, in the same order. It does
// not call BenchProgramFolder, so choosing the folder is left to the caller.
std::vector<int64_t> WriteFiltersFile(const std::vector<TGeneralFilterRecord>& definitions) {
    // The old file has to go before TFiltersFile opens it, or earlier filters would remain beside
    // the new ones.
    platform::DeleteFile(TFiltersFile::GetFileName());
    TFiltersFile file;
    TFilterRecord record;
    std::vector<int64_t> ids;
    for (const auto& d : definitions) {
        record.Clear();
        record.Definition = d;
        Require(file.Append(record), "appending a filter to \"Filters.dat\"");
        // The id is read from the record after Append, as Clear has reset the record for this
        // round.
        ids.push_back(record.Id);
    }
    // Checking the flush makes a failed write show up here and not as odd results in a later
    // measurement.
    Require(file.Flush(), "writing \"Filters.dat\"");
    return ids;
}

}  // namespace bench
