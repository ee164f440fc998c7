// The filter plug-in library as the program meets it: loaded from the
// program folder through the platform layer and called through its two
// exports on records built the way the program builds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "platform/SharedLibrary.h"
#include "plugin/FilterDllMessage.h"

namespace {

// The expected texts are compared in full. The table of cases keeps pointers to these two strings,
// so they have to outlive it.
const std::string kSobigReason = "Contains 'Sobig.F' virus";
const std::string kNetskyReason = "Contains 'Win32.Netsky' virus";

// Takes the folder from the environment and falls back to the current folder, so without the
// variable the tests look for ./Filters.so.
std::string ProgramLibraryPath() {
    const char* folder = std::getenv("MAILKEEP_PROGRAM_DIR");
    return std::string(folder ? folder : ".") + "/Filters.so";
}

// Changes only A to Z and leaves other bytes alone. The result is as long as the input, so a
// length in the record holds for the original and the lower-case text alike.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A message as the test describes it.
struct TPart {
    std::string header;
    std::string body;
};
struct TAttachment {
    std::string header;
    std::string fileName;
};
struct TTestMessage {
    std::string header;
    uint32_t size = 1000;
    std::vector<TPart> parts;
    std::vector<TAttachment> attachments;
};

// The record the program hands over, with the texts it points to.
class TRecord {
public:
    // Builds the record in the order its pointers need. The message is moved in first, and
    // addresses are taken only from the members. All lower-case bodies are stored before the
    // second loop takes their c_str(), because a growing vector moves its strings, and a short
    // string may keep its text inside the moved object. For the same reason the element vectors
    // are complete before their data() goes into the record.
    explicit TRecord(TTestMessage message) : message_(std::move(message)) {
        headerLower_ = Lower(message_.header);
        for (const TPart& part : message_.parts) bodiesLower_.push_back(Lower(part.body));
        for (size_t i = 0; i < message_.parts.size(); ++i) {
            const TPart& part = message_.parts[i];
            // The braces set the whole element to zero, so a field not filled below is zero or
            // null and not a stray value.
            TFilterDllTextPart element{};
            // Lengths count the terminating zero: "Content-Type: text/plain" has 24 characters and
            // gives 25. The field has 16 bits, so a header must stay below 65535 characters for
            // its length to fit.
            element.HeaderLength = static_cast<uint16_t>(part.header.size() + 1);
            element.BodyLength = static_cast<uint32_t>(part.body.size() + 1);
            element.Header = part.header.c_str();
            element.Body = part.body.c_str();
            element.BodyLower = bodiesLower_[i].c_str();
            // The formatted body points to the same text as the plain one, so whichever of the two
            // is read, the content is the same.
            element.FormattedBody = part.body.c_str();
            element.FormattedBodyLower = bodiesLower_[i].c_str();
            parts_.push_back(element);
        }
        for (const TAttachment& attachment : message_.attachments) {
            TFilterDllAttachment element{};
            // As with the parts, both lengths include the terminating zero, so an empty attachment
            // header gives 1 and not 0.
            element.HeaderLength = static_cast<uint16_t>(attachment.header.size() + 1);
            element.FileNameLength = static_cast<uint16_t>(attachment.fileName.size() + 1);
            element.Header = attachment.header.c_str();
            element.FileName = attachment.fileName.c_str();
            attachments_.push_back(element);
        }
        record_.Priority = 2;
        record_.Date = 38000.5;
        record_.Size = message_.size;
        record_.HeaderLength = static_cast<uint16_t>(message_.header.size() + 1);
        record_.TextPartCount = static_cast<uint16_t>(parts_.size());
        record_.AttachmentCount = static_cast<uint16_t>(attachments_.size());
        record_.Header = message_.header.c_str();
        record_.HeaderLower = headerLower_.c_str();
        // The subject fields are empty texts, not null; the subject of a test message stands in
        // its header only.
        record_.Subject = "";
        record_.SubjectLower = "";
        // data() of an empty vector may or may not be null, so null is set explicitly to go with a
        // count of 0.
        record_.TextParts = parts_.empty() ? nullptr : parts_.data();
        record_.Attachments = attachments_.empty() ? nullptr : attachments_.data();
    }
    // The record points into this object's own strings and vectors, so a copy would still point
    // into the source. Deleting the copy operations also leaves the class without a move, so a
    // container has to hold it through a pointer.
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    // The pointer is good as long as this object lives. A temporary passed straight into a call is
    // enough, since it lasts until the end of the whole expression.
    const TFilterDllMessage* Get() const { return &record_; }

private:
    TTestMessage message_;
    std::string headerLower_;
    std::vector<std::string> bodiesLower_;
    std::vector<TFilterDllTextPart> parts_;
    std::vector<TFilterDllAttachment> attachments_;
    TFilterDllMessage record_{};
};

// The library loaded from the program folder, with its two entry points.
class TFiltersLibrary {
public:
    // When loading fails, both entry points stay null and the error text tells why. When it
    // succeeds, a missing export leaves just its own pointer null, which Complete() then reports.
    explicit TFiltersLibrary(const std::string& path) : library_(path) {
        if (!library_.IsLoaded()) return;
        filterMessage_ = library_.Function<TFilterMessageProc>(FILTER_DLL_FILTER_MESSAGE_NAME);
        getVersion_ = library_.Function<TGetFiltersDllVersionProc>(FILTER_DLL_GET_VERSION_NAME);
    }
    // Has to be true before either entry point is called: VersionNumber() and Ask() use the
    // pointers without a check of their own.
    bool Complete() const { return library_.IsLoaded() && filterMessage_ && getVersion_; }
    const std::string& ErrorText() const { return library_.ErrorText(); }
    platform::TSharedLibrary& Library() { return library_; }
    // The address belongs to the loaded library. After Unload() the pointer keeps its old value
    // but must not be called.
    TFilterMessageProc FilterMessage() const { return filterMessage_; }

    // Packs the four values into one decimal number, two digits each for month, day and build:
    // 2004, 5, 6 and 1 give 2004000000 + 50000 + 600 + 1 = 2004050601. A return value of 0 is
    // recorded as a test failure, but the number is still put together and returned.
    uint32_t VersionNumber() const {
        uint16_t year = 0;
        uint8_t month = 0, day = 0, build = 0;
        if (getVersion_(&year, &month, &day, &build) == 0) ADD_FAILURE() << "version call gave 0";
        return year * 1000000u + month * 10000u + day * 100u + build;
    }

private:
    platform::TSharedLibrary library_;
    TFilterMessageProc filterMessage_ = nullptr;
    TGetFiltersDllVersionProc getVersion_ = nullptr;
};

// The answer to one call, with what it left in the caller's outputs.
struct TAnswer {
    int32_t result = 0;
    bool outputsUntouched = false;
    std::string reason;
    uint16_t recipients = 0;
};

// Calls the filter with both outputs filled with a known pattern, 0x5A in the buffer and 0xBEEF
// for the recipients, so that a write by the library can be told from no write. The verdict so far
// defaults to -1, the value for no verdict.
TAnswer Ask(TFilterMessageProc filterMessage, const TFilterDllMessage* record, int32_t verdictSoFar = -1) {
    char buffer[FILTER_DLL_REASON_BUFFER_SIZE];
    std::memset(buffer, 0x5A, sizeof buffer);
    char before[sizeof buffer];
    std::memcpy(before, buffer, sizeof buffer);
    uint16_t recipients = 0xBEEF;

    TAnswer answer;
    answer.result = filterMessage(verdictSoFar, record, buffer, &recipients);
    // Compares the whole buffer, so a single changed byte counts, even one behind the end of a
    // reason text.
    answer.outputsUntouched = std::memcmp(before, buffer, sizeof buffer) == 0 && recipients == 0xBEEF;
    answer.recipients = recipients;
    // The search stops at the end of the buffer. The pattern has no zero byte, so a zero found
    // here was written by the library. After a call without a verdict none is found and the reason
    // is the placeholder below; callers do not look at it then.
    const void* zero = std::memchr(buffer, 0, sizeof buffer);
    if (zero) answer.reason.assign(buffer, static_cast<size_t>(static_cast<const char*>(zero) - buffer));
    else answer.reason = "<no terminating zero within the buffer>";
    return answer;
}

// Messages of the first worm: a Content-Type of exactly 50 characters with
// its boundary folded onto a continuation line, and its mailer's name.
const char* const kSobigMailer = "Microsoft Outlook Express 6.00.2600.0000";
// The 50 characters leave out the line break but count the tab: 16 for "multipart/mixed;", 1 for
// the tab, 9 for "boundary=", 2 quotes and 22 for the boundary itself. With CR and LF it would be
// 52.
const char* const kSobigContentType = "multipart/mixed;\r\n\tboundary=\"_NextPart_000_00A1B2C3\"";

// The defaults together make a message that gets the first worm's verdict, so a caller replaces
// just the property it wants to test.
TTestMessage SobigMessage(const std::string& contentType = kSobigContentType, const std::string& mailer = kSobigMailer,
                          const std::string& body = "Please see the attached file for details.") {
    TTestMessage m;
    m.header = "From: someone@example.com\r\nTo: user@example.org\r\nSubject: Re: Details\r\n";
    // An empty mailer leaves the whole line out, which is a different case from a field that is
    // there but blank.
    if (!mailer.empty()) m.header += "X-Mailer: " + mailer + "\r\n";
    // This is the last header line and ends without a line break, so a case that appends a field
    // starts its text with one.
    m.header += "Content-Type: " + contentType;
    // Far above the 40000 at which the second worm's range ends, so a verdict on this message
    // cannot come from that rule.
    m.size = 100000;
    m.parts = {{"Content-Type: text/plain", body}};
    m.attachments = {{"Content-Type: application/octet-stream; name=\"details.pif\"", "/data/1/details.pif"}};
    return m;
}

// Messages of the second worm: mid-sized, no mailer, one short text part and
// one executable attachment.
const char* const kNetskyContentType = "multipart/mixed; boundary=\"----=_NextPart_000_0016_01C3F1A2.3B4C5D60\"";
// The name stands on a folded line, so the attachment's type and its extension are found only if
// the continuation is read as part of the same field.
const char* const kNetskyAttachmentHeader =
    "Content-Type: application/octet-stream;\r\n\tname=\"document.pif\"\r\nContent-Disposition: attachment";

// The defaults meet the second worm's conditions together: a size between 20000 and 40000, a body
// of 26 characters where fewer than 80 are needed, one text part, one attachment and no mailer
// line. Changing one of them is enough to lose the verdict.
TTestMessage NetskyMessage(const std::string& contentType = kNetskyContentType, uint32_t size = 29000,
                           const std::string& body = "Your document is attached.",
                           const std::string& attachmentHeader = kNetskyAttachmentHeader) {
    TTestMessage m;
    // Content-Type comes last, so an empty one leaves a field without a value, and further fields
    // can be appended after a line break.
    m.header = "From: a@example.com\r\nTo: b@example.org\r\nSubject: Hi\r\nContent-Type: " + contentType;
    m.size = size;
    m.parts = {{"Content-Type: text/plain; charset=us-ascii", body}};
    m.attachments = {{attachmentHeader, "/data/1/document.pif"}};
    return m;
}

// Works on its own copy and returns it, so a row of the table can change one detail of a message
// in place without affecting other rows.
TTestMessage With(TTestMessage m, const std::function<void(TTestMessage&)>& change) {
    change(m);
    return m;
}

// The text with the first `from` in it written as `to`.
std::string Respelled(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. A text without it comes back unchanged and without a
    // warning, so a mistyped search text would leave a case testing the ordinary message.
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One row of the table. The reason is null in rows that expect -1, so it may be read only after
// the expected value has been checked.
struct TCase {
    const char* what;
    TTestMessage message;
    int32_t expected;                // 3 or -1
    const std::string* reason;       // the reason of a verdict
};

// Builds the table anew at each call. The worm rows start from a message that gets a verdict and
// vary it, so a failing row points to the rule concerned. Limits are tried from both sides: 49, 50
// and 51 characters of Content-Type, sizes 19999 and 20000, 40000 and 40001, and bodies of 79 and
// 80 characters.
std::vector<TCase> Cases() {
    // The boundary rows add a quoted text to this. Eight characters that read as a number get the
    // verdict, whether decimal, hexadecimal after $ or 0x, or signed after blanks, as in "
    // -1234". Eight letters do not, nor do seven or nine digits. The text that reads as -1 is a
    // number too, yet is expected to give no verdict.
    const std::string netskyBoundaryAt = "multipart/mixed; boundary=";
    return {
        // First worm.
        {"worm 1: folded Content-Type of 50 characters", SobigMessage(), 3, &kSobigReason},
        {"worm 1: the same on one line", SobigMessage("multipart/mixed; boundary=\"_NextPart_000_00A1B2C3\""), 3,
         &kSobigReason},
        {"worm 1: the other sentence", SobigMessage(kSobigContentType, kSobigMailer, "See the attached file for details"),
         3, &kSobigReason},
        {"worm 1: Content-Type of 49 characters",
         SobigMessage("multipart/mixed;\r\n\tboundary=\"_NextPart_000_00A1B2C\""), -1, nullptr},
        {"worm 1: Content-Type of 51 characters",
         SobigMessage("multipart/mixed;\r\n\tboundary=\"_NextPart_000_00A1B2C34\""), -1, nullptr},
        {"worm 1: other boundary prefix", SobigMessage("multipart/mixed;\r\n\tboundary=\"_NextPart_001_00A1B2C3\""), -1,
         nullptr},
        {"worm 1: mailer differs in letter case",
         SobigMessage(kSobigContentType, "Microsoft Outlook express 6.00.2600.0000"), -1, nullptr},
        {"worm 1: no mailer", SobigMessage(kSobigContentType, ""), -1, nullptr},
        {"worm 1: Content-Type folded right after its colon",
         SobigMessage("\r\n multipart/mixed;\r\n\tboundary=\"_NextPart_000_00A1B2C3\""), 3, &kSobigReason},
        {"worm 1: mailer with a blank continuation line",
         SobigMessage(kSobigContentType, std::string(kSobigMailer) + "\r\n \t"), 3, &kSobigReason},
        {"worm 1: first sentence with a full stop added",
         SobigMessage(kSobigContentType, kSobigMailer, "See the attached file for details."), -1, nullptr},
        {"worm 1: second sentence without its full stop",
         SobigMessage(kSobigContentType, kSobigMailer, "Please see the attached file for details"), -1, nullptr},
        {"worm 1: only the first text part counts",
         With(SobigMessage(kSobigContentType, kSobigMailer, "Hello"),
              [](TTestMessage& m) { m.parts.push_back({"", "Please see the attached file for details."}); }),
         -1, nullptr},
        {"worm 1: no text parts", With(SobigMessage(), [](TTestMessage& m) { m.parts.clear(); }), -1, nullptr},
        {"worm 1: two Content-Type lines read as one value",
         With(SobigMessage(), [](TTestMessage& m) { m.header += "\r\nContent-Type: text/plain"; }), -1, nullptr},
        {"worm 1: Content-Type and X-Mailer with blanks before their colons",
         With(SobigMessage(),
              [](TTestMessage& m) {
                  // Only the space before the colon is new. The value behind it keeps its 50
                  // characters, so the verdict now depends on the field name being recognised.
                  m.header = Respelled(m.header, "Content-Type:", "Content-Type :");
                  // The same with a tab, so both kinds of blank are covered in one message.
                  m.header = Respelled(m.header, "X-Mailer:", "X-Mailer\t:");
              }),
         3, &kSobigReason},

        // Second worm.
        {"worm 2: usual boundary prefix", NetskyMessage(), 3, &kNetskyReason},
        {"worm 2: size 19999", NetskyMessage(kNetskyContentType, 19999), -1, nullptr},
        {"worm 2: size 20000", NetskyMessage(kNetskyContentType, 20000), 3, &kNetskyReason},
        {"worm 2: size 40000", NetskyMessage(kNetskyContentType, 40000), 3, &kNetskyReason},
        {"worm 2: size 40001", NetskyMessage(kNetskyContentType, 40001), -1, nullptr},
        {"worm 2: with a mailer",
         With(NetskyMessage(), [](TTestMessage& m) { m.header += "\r\nX-Mailer: Some Mailer 1.0"; }), -1, nullptr},
        {"worm 2: with an empty mailer field",
         With(NetskyMessage(), [](TTestMessage& m) { m.header += "\r\nX-Mailer: "; }), 3, &kNetskyReason},
        {"worm 2: Content-Type with a blank before its colon",
         With(NetskyMessage(),
              [](TTestMessage& m) { m.header = Respelled(m.header, "Content-Type:", "Content-Type :"); }),
         3, &kNetskyReason},
        {"worm 2: attachment's Content-Type with a control character before its colon",
         NetskyMessage(kNetskyContentType, 29000, "Your document is attached.",
                       Respelled(kNetskyAttachmentHeader, "Content-Type:", "Content-Type\x01:")),
         3, &kNetskyReason},
        {"worm 2: with a mailer written with a blank before its colon",
         With(NetskyMessage(), [](TTestMessage& m) { m.header += "\r\nX-Mailer : Some Mailer 1.0"; }), -1, nullptr},
        {"worm 2: two text parts", With(NetskyMessage(), [](TTestMessage& m) { m.parts.push_back({"", "x"}); }), -1,
         nullptr},
        {"worm 2: no text parts", With(NetskyMessage(), [](TTestMessage& m) { m.parts.clear(); }), -1, nullptr},
        {"worm 2: no attachment", With(NetskyMessage(), [](TTestMessage& m) { m.attachments.clear(); }), -1, nullptr},
        {"worm 2: two attachments",
         With(NetskyMessage(), [](TTestMessage& m) { m.attachments.push_back(m.attachments[0]); }), -1, nullptr},
        {"worm 2: body of 79 characters", NetskyMessage(kNetskyContentType, 29000, std::string(79, 'a')), 3,
         &kNetskyReason},
        {"worm 2: body of 80 characters", NetskyMessage(kNetskyContentType, 29000, std::string(80, 'a')), -1, nullptr},
        {"worm 2: boundary of eight decimal digits", NetskyMessage(netskyBoundaryAt + "\"12345678\""), 3,
         &kNetskyReason},
        {"worm 2: boundary of eight hexadecimal digits after $", NetskyMessage(netskyBoundaryAt + "\"$1A2B3c4\""), 3,
         &kNetskyReason},
        {"worm 2: boundary read as hexadecimal after 0x", NetskyMessage(netskyBoundaryAt + "\"0x00ABCD\""), 3,
         &kNetskyReason},
        {"worm 2: boundary with leading blanks", NetskyMessage(netskyBoundaryAt + "\"   -1234\""), 3, &kNetskyReason},
        {"worm 2: boundary that reads as -1", NetskyMessage(netskyBoundaryAt + "\"      -1\""), -1, nullptr},
        {"worm 2: boundary of eight letters", NetskyMessage(netskyBoundaryAt + "\"abcdefgh\""), -1, nullptr},
        {"worm 2: boundary of seven digits", NetskyMessage(netskyBoundaryAt + "\"1234567\""), -1, nullptr},
        {"worm 2: boundary of nine digits", NetskyMessage(netskyBoundaryAt + "\"123456789\""), -1, nullptr},
        {"worm 2: Content-Type shorter than a quoted boundary", NetskyMessage("\"1\""), -1, nullptr},
        {"worm 2: Content-Type of nine characters ending in a quote", NetskyMessage("1234567\"\""), -1, nullptr},
        {"worm 2: no Content-Type", NetskyMessage(""), -1, nullptr},
        {"worm 2: zip archive attachment",
         NetskyMessage(kNetskyContentType, 29000, "Your document is attached.",
                       "Content-Type: application/x-zip-compressed; name=\"document.zip\""),
         3, &kNetskyReason},
        {"worm 2: extension in capitals",
         NetskyMessage(kNetskyContentType, 29000, "Your document is attached.",
                       "Content-Type: application/octet-stream; name=\"DOCUMENT.PIF\""),
         -1, nullptr},
        {"worm 2: harmless attachment type",
         NetskyMessage(kNetskyContentType, 29000, "Your document is attached.",
                       "Content-Type: text/plain; name=\"document.pif\""),
         -1, nullptr},
        {"worm 2: attachment without a header", NetskyMessage(kNetskyContentType, 29000, "Your document is attached.", ""),
         -1, nullptr},
        {"worm 2: body broken over two lines", NetskyMessage(kNetskyContentType, 29000, "Your document\r\nis attached."),
         -1, nullptr},
        {"worm 2: one-line body between line breaks",
         NetskyMessage(kNetskyContentType, 29000, "\r\nYour document is attached.\r\n"), 3, &kNetskyReason},

        // Neither.
        {"empty message without parts", TTestMessage{"", 0, {}, {}}, -1, nullptr},
        {"ordinary message", TTestMessage{"From: a@b.c\r\nSubject: Lunch?\r\nContent-Type: text/plain", 2500,
                                          {{"Content-Type: text/plain", "See you at noon."}}, {}},
         -1, nullptr},
    };
}

// The test framework makes a new fixture for each test, so the library is bound at the start of
// each one and no test works with a binding another has released.
class FiltersLibrary : public testing::Test {
protected:
    TFiltersLibrary filters{ProgramLibraryPath()};
};

TEST_F(FiltersLibrary, ExportsBothEntryPointsAndNothingElse) {
    ASSERT_TRUE(filters.Complete()) << ProgramLibraryPath() << ": " << filters.ErrorText();
    // The library's own routines stay inside it.
    EXPECT_EQ(filters.Library().Symbol("_ZN6plugin16LoadFilterStringEi"), nullptr);
    // The name above is a mangled C++ one, this one is plain. Trying both forms covers a routine
    // exported with C++ linkage and one exported with C linkage.
    EXPECT_EQ(filters.Library().Symbol("CheckSobigFVirus"), nullptr);
}

TEST_F(FiltersLibrary, ReportsItsBuildDateAndNumber) {
    ASSERT_TRUE(filters.Complete()) << filters.ErrorText();
    // The number is the packed form made by VersionNumber(), so a wrong year, month, day or build
    // number would each change it.
    EXPECT_EQ(filters.VersionNumber(), 2004050601u);
}

TEST_F(FiltersLibrary, JudgesTheTableOfMessages) {
    ASSERT_TRUE(filters.Complete()) << filters.ErrorText();
    for (TCase& c : Cases()) {
        // Adds the row's description to failures in this round; without it they would show only
        // the values, not the message they belong to.
        SCOPED_TRACE(c.what);
        // The record takes its own copy of the message, so the row stays intact, and it lives
        // until the end of the round, past the call that reads it.
        const TRecord record(c.message);
        const TAnswer answer = Ask(filters.FilterMessage(), record.Get());
        EXPECT_EQ(answer.result, c.expected);
        // No verdict also means no output: the caller's buffer and recipients must still hold what
        // they held before the call.
        if (c.expected == FILTER_DLL_NO_VERDICT) {
            EXPECT_TRUE(answer.outputsUntouched) << "reason buffer or recipients changed without a verdict";
            EXPECT_EQ(static_cast<uint8_t>(answer.result), 255);  // what the program reads as no verdict
        } else {
            EXPECT_EQ(answer.reason, *c.reason);
            EXPECT_LE(answer.reason.size(), 127u);
            // The value was 0xBEEF before the call, so a zero here proves that the library set it.
            EXPECT_EQ(answer.recipients, 0);
        }
    }
}

TEST_F(FiltersLibrary, VerdictDoesNotDependOnTheFiltersVerdictSoFar) {
    ASSERT_TRUE(filters.Complete()) << filters.ErrorText();
    const TRecord worm(NetskyMessage());
    // Has no Content-Type, parts or attachments, so neither worm's rule can apply to it.
    const TRecord plain(TTestMessage{"Subject: hi", 100, {}, {}});
    // The values lie on both sides of the worm's verdict 3 and include -1 for no verdict. A
    // library that passed its input through, or kept the higher of the two, would fail for some of
    // them.
    for (int32_t verdictSoFar : {-2, -1, 0, 1, 2, 6}) {
        EXPECT_EQ(Ask(filters.FilterMessage(), worm.Get(), verdictSoFar).result, 3);
        EXPECT_EQ(Ask(filters.FilterMessage(), plain.Get(), verdictSoFar).result, -1);
    }
}

TEST_F(FiltersLibrary, GivesTheSameVerdictsOnSeveralThreadsAtOnce) {
    ASSERT_TRUE(filters.Complete()) << filters.ErrorText();
    std::vector<TCase> cases = Cases();
    // Held through pointers because a record can be neither copied nor moved, and its inner
    // addresses have to stay put while the vector grows.
    std::vector<std::unique_ptr<TRecord>> records;
    // All records are finished before the first thread starts. From then on the threads only read
    // them, so they can share them without a lock.
    for (TCase& c : cases) records.push_back(std::make_unique<TRecord>(c.message));

    // Taken once and shared by the threads; the fixture keeps the library loaded until they have
    // been joined.
    const TFilterMessageProc filterMessage = filters.FilterMessage();
    // One counter for each thread, created up front. No two threads write the same element and the
    // vector does not grow, so no lock is needed.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the other names are
        // references to objects that outlive the threads.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round)
                for (size_t i = 0; i < cases.size(); ++i) {
                    const TAnswer answer = Ask(filterMessage, records[i]->Get());
                    // The rules of the table test in one condition. The expected value is looked
                    // at before the reason, because rows without a verdict have no reason to point
                    // to.
                    const bool right = answer.result == cases[i].expected &&
                                       (cases[i].expected == -1 ? answer.outputsUntouched
                                                                : answer.reason == *cases[i].reason);
                    // Mistakes are counted, not asserted, so a thread finishes its rounds and its
                    // total is reported once.
                    if (!right) ++wrong[t];
                }
        });
    }
    // The counters may be read only after this. A thread still joinable when the vector is
    // destroyed would also end the program.
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// An update replaces the installed library: the old one is unloaded for good,
// the file is replaced, and binding it again gives the new library.
TEST(FiltersLibraryUpdate, ReplacedLibraryReportsItsNewVersionAfterReload) {
    testsupport::TempFolder folder;
    const std::string installed = folder / "Filters.so";
    // The test works on a private copy, so replacing the file does not touch the library that
    // other tests load.
    std::filesystem::copy_file(ProgramLibraryPath(), installed);

    TFiltersLibrary old(installed);
    ASSERT_TRUE(old.Complete()) << old.ErrorText();
    EXPECT_EQ(old.VersionNumber(), 2004050601u);
    EXPECT_EQ(Ask(old.FilterMessage(), TRecord(NetskyMessage()).Get()).result, 3);

    // The old object stays in scope but holds only stale addresses from here on, so its entry
    // points are not used again.
    old.Library().Unload();
    EXPECT_TRUE(old.Library().ErrorText().empty()) << old.Library().ErrorText();
    // Stops the test here on failure. While the old library is still in the process, loading the
    // same file again can give back that copy, and overwriting a file that is mapped can change
    // code in use.
    ASSERT_FALSE(platform::IsSharedLibraryLoaded(installed)) << "the library stays in the process after unloading";

    // The old file is still at this path, so without the overwrite option the copy would fail and
    // not replace it.
    std::filesystem::copy_file(MAILKEEP_NEXT_FILTERS_LIBRARY, installed,
                               std::filesystem::copy_options::overwrite_existing);
    TFiltersLibrary replaced(installed);
    ASSERT_TRUE(replaced.Complete()) << replaced.ErrorText();
    // Differs from the first version number, which shows that the answer comes from the new file
    // and not from the old library.
    EXPECT_EQ(replaced.VersionNumber(), 2026121407u);
    // The old library was asked about the second worm, the new one is asked about the first, so
    // the replacement is seen to judge messages and not just to report a version.
    EXPECT_EQ(Ask(replaced.FilterMessage(), TRecord(SobigMessage()).Get()).result, 3);
}

TEST(FiltersLibraryUpdate, MissingLibraryMeansNoPlugin) {
    testsupport::TempFolder folder;
    // The folder is new and empty, so the load fails and the constructor returns before it looks
    // up an entry point.
    TFiltersLibrary missing(folder / "Filters.so");
    EXPECT_FALSE(missing.Complete());
    EXPECT_FALSE(missing.Library().IsLoaded());
    // A null entry point, together with a text that gives the cause, is what a caller has to go by
    // when there is no plug-in.
    EXPECT_EQ(missing.FilterMessage(), nullptr);
    EXPECT_FALSE(missing.ErrorText().empty());
}

}  // namespace
