#pragma once
// One message prepared for filtering: the work that many filters would
// repeat is done once per message. The addresses of the ten address headers
// split into users and domains (as written and lower-cased), the whole
// addresses of Cc, From, Reply-To, Sender and To, the merged lists of the
// default look-in mask, the subject, the lower-cased header, and per text
// part its lower-cased body and its compressed text (and that lower-cased).
//
// The per-part texts and each header's addresses are made the first time
// something asks for them (a filter, the plug-in record), so a message
// judged only by sender and subject filters never pays for converting a
// large body, and a header no filter looks in is never parsed. The merged
// address lists of the look-in masks are kept per mask for the rest of the
// message.
//
// A context belongs to the thread that judges the message; the message
// record must outlive it.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filtering/HeaderAnalysis.h"
#include "filtering/MessageRecord.h"
#include "platform/DateTime.h"

namespace filtering {

// The look-in mask that sender filters use unless they name another: the
// setting "DefaultLookInConditionExtInfo", read from the settings once and
// then kept for the process (the program never writes it).
int32_t CachedDefaultLookInMask();
// Drops the kept value, so the next context reads the settings again (a new
// program folder, a new round of checks).
void ReloadDefaultLookInMask();

class TFilterMessageContext {
public:
    static constexpr int AddressHeaderCount = 10;
    // The address headers in the order of the look-in bits: Cc, Errors-To,
    // From, Message-Id, Received, Reply-To, Return-Path, Sender, To,
    // X-Complain-To; bit of header k is 1 << k.
    static const std::array<const char*, AddressHeaderCount> AddressHeaderNames;
    static const std::array<uint8_t, AddressHeaderCount> AddressHeaderTypes;
    static constexpr int CcHeader = 0;
    static constexpr int FromHeader = 2;
    static constexpr int ReplyToHeader = 5;
    static constexpr int SenderHeader = 7;
    static constexpr int ToHeader = 8;

    // Prepares the message with the cached default look-in mask.
    explicit TFilterMessageContext(const TMessageRecord& message);
    // Prepares the message with the given default look-in mask.
    TFilterMessageContext(const TMessageRecord& message, int32_t defaultLookInMask);
    // Gives the room of the per-part texts to the thread's next message.
    ~TFilterMessageContext();
    TFilterMessageContext(const TFilterMessageContext&) = delete;
    TFilterMessageContext& operator=(const TFilterMessageContext&) = delete;

    // The addresses of one address header (every field of its name): the
    // four parallel lists of users and domains (an address without "@" is
    // a domain with an empty user), and for Cc, From, Reply-To, Sender and
    // To the whole addresses lower-cased. Made the first time the header is
    // asked for; valid as long as the context.
    struct THeaderAddresses {
        TStringList Users, Domains, UsersLower, DomainsLower;
        TStringList Whole;
    };
    const THeaderAddresses& HeaderAddresses(int header);
    const TStringList& CcAddresses() { return HeaderAddresses(CcHeader).Whole; }
    const TStringList& FromAddresses() { return HeaderAddresses(FromHeader).Whole; }
    const TStringList& ReplyToAddresses() { return HeaderAddresses(ReplyToHeader).Whole; }
    const TStringList& SenderAddresses() { return HeaderAddresses(SenderHeader).Whole; }
    const TStringList& ToAddresses() { return HeaderAddresses(ToHeader).Whole; }

    // The four parallel lists of the headers in the mask, in header order.
    struct TAddressLists {
        TStringList Users, Domains, UsersLower, DomainsLower;
    };
    // Clears the lists, then appends the lists of every header whose bit is set.
    void MergeAddressLists(int32_t mask, TAddressLists& lists);
    // The lists for the mask, merged the first time the mask is asked for
    // and kept. They stay valid as long as the context.
    const TAddressLists& GetAddressLists(int32_t mask);

    // Per text part (0-based). 2 when the part has a converted text, else 1.
    int PartVariant(int part) const { return PartVariants[static_cast<size_t>(part)]; }
    // Whether the part is HTML (its converted text drops tags and resolves
    // references; a plain part's is its words).
    bool PartIsHtml(int part) const { return partHtml_[static_cast<size_t>(part)] != 0; }
    // The part's texts, each followed by a zero (valid as long as the
    // context, and its next text not asked for yet may move them).
    std::string_view BodyLower(int part);
    // The part's compressed text (empty when the part has none).
    std::string_view ConvertedText(int part);
    std::string_view ConvertedTextLower(int part);
    // What an HTML part's compressed text leaves out of its body: its tags
    // and the references it decodes, each followed by a blank (made with
    // the compressed text), as written and lower-cased; empty for the
    // other parts.
    std::string_view HtmlMarkup(int part);
    std::string_view HtmlMarkupLower(int part);

    // The words of the part's body separated by single blanks (what a
    // plain part's compressed text is), as written and lower-cased, into the
    // caller's strings (each only when given); the lower-cased body is made
    // in the same pass when WantAllPartTexts and it is not made yet.
    void BodyWords(int part, std::string* words, std::string* wordsLower);

    // A text part whose body is longer than this is a large part: its texts
    // are made one at a time, as they are asked for, and the plug-in is
    // handed its body and lower-cased body only (its record allows no
    // compressed text), so that judging a message at the size cap holds
    // its body and one more copy, not four.
    static constexpr size_t LargePartSize = size_t{16} << 20;
    bool IsLargePart(int part) const {
        return Message.textParts[static_cast<size_t>(part)].body.size() > LargePartSize;
    }

    // Makes every per-part text the plug-in is handed now; a large part's
    // compressed texts are given back first.
    void PrepareAllParts();
    // Whether every per-part text will be wanted (the plug-in is asked
    // about the message): the first text asked of a plain part then makes
    // all three in its one pass over the body, unless it is a large part.
    bool WantAllPartTexts = false;
    // Whether the part's lower-cased body is made already, or will be made
    // for the plug-in anyway in the pass that makes the others.
    bool HasBodyLower(int part) const { return MakesAllTexts(part) || parts_[static_cast<size_t>(part)].lowerDone; }

    // The record's value of a header field (every field of the name, as
    // TMessageRecord::GetHeaderValue gives it) and its lower case, looked up
    // once per name and message.
    const std::string& HeaderValue(std::string_view name);
    const std::string& HeaderValueLower(std::string_view name);

    // What a header filter on the named field compares: the field's value,
    // or with addressPart the addresses in it joined by blanks. A Received
    // name ("Received(Except First)" and the like) selects its lines first,
    // and their addresses come from the analysis of those lines. Made once
    // per name, option and message.
    struct THeaderFieldText {
        std::string Value, Lower;
        bool Present = false;  // the header has a field of that name
    };
    const THeaderFieldText& HeaderFieldText(const std::string& name, bool addressPart);

    // The local date of the Date field, read the first time it is asked
    // for; 0 without a Date field, or with one that does not parse.
    platform::TDateTime MessageDate() { return messageDateRead_ ? messageDate_ : ReadMessageDate(); }

    // The fixed header checks, worked out once per message.
    bool HasInvalidSenderAddress();
    bool HasInvalidDateField();
    bool HasInvalidReceivedField();

    const TMessageRecord& Message;
    int32_t DefaultLookInMask = 0;

    int PartCount = 0;
    std::string Subject, SubjectLower, HeaderLower;
    std::vector<int> PartVariants;

private:
    void Parse();
    platform::TDateTime ReadMessageDate();
    // Whether the part's texts are made together.
    bool MakesAllTexts(int part) const { return WantAllPartTexts && !IsLargePart(part); }
    // The header's value of the field, encoded words left in it decoded
    // (into `decoded`, which the answer then is).
    const std::string& DecodedHeaderValue(std::string_view name, std::string& decoded);
    // A plain part's compressed texts (of a large part only the one asked
    // for: as written or lower-cased), and its lower-cased body too when
    // its texts are made together, in one pass.
    void MakePlainPartTexts(int part, bool asWritten, bool lowered);
    // Each text is written into the room of its string, which is kept from
    // message to message and only grown (so that it needs no clearing), with
    // a zero after the text; its length is kept beside.
    struct TPartTexts {
        bool lowerDone = false, convertedDone = false, convertedLowerDone = false, markupLowerDone = false;
        std::string bodyLower, converted, convertedLower, markup, markupLower;
        size_t bodyLowerSize = 0, convertedSize = 0, convertedLowerSize = 0, markupSize = 0, markupLowerSize = 0;
        std::string_view BodyLower() const { return {bodyLower.data(), bodyLowerSize}; }
        std::string_view Converted() const { return {converted.data(), convertedSize}; }
        std::string_view ConvertedLower() const { return {convertedLower.data(), convertedLowerSize}; }
    };
    // The per-part texts that the last context of the thread left, empty
    // and with their room, for the next.
    static std::vector<TPartTexts>& SpareParts();
    std::vector<uint8_t> partHtml_;
    std::vector<TPartTexts> parts_;
    uint32_t headersParsed_ = 0;  // bit k: header k's addresses are made
    std::map<int32_t, std::unique_ptr<TAddressLists>> masks_;
    // The header values and field texts looked up so far, the first
    // headerValueCount_ and fieldTextCount_ of their lists. The lists are
    // the thread's, lent to the context like the per-part texts, so that
    // their strings' room serves message after message; an entry never
    // moves while the context lasts.
    struct THeaderValue {
        std::string name, value, lower;
        bool lowerDone = false;
    };
    THeaderValue& LookUp(std::string_view name);
    struct TKeptFieldText {
        std::string name;
        bool addressPart = false;
        THeaderFieldText text;
    };
    struct TLookUps {
        std::deque<THeaderValue> values;
        std::deque<TKeptFieldText> fieldTexts;
        std::vector<TReceivedLine> receivedLines;
        std::vector<std::string_view> receivedAddresses;
        std::string subject, subjectLower, headerLower;
        std::vector<int> partVariants;
        std::vector<uint8_t> partHtml;
        // The address headers' lists, each made anew (over the strings of
        // the last message) the first time it is asked for, and the
        // addresses read out of a header.
        std::array<THeaderAddresses, AddressHeaderCount> headerAddresses;
        TStringList addresses;
        std::string fieldName;  // a header filter's field name, lower-cased
    };
    static std::unique_ptr<TLookUps>& SpareLookUps();
    std::unique_ptr<TLookUps> lookUps_;
    size_t headerValueCount_ = 0, fieldTextCount_ = 0;
    // The address of a From, Reply-To or Sender field as written (its first
    // address, "" when none parses) and whether it is an e-mail address,
    // read once per message for the sender check and the address lists.
    struct TSenderAddress {
        bool read = false, isEmail = false;
        std::string address;
    };
    const TSenderAddress& SenderAddressOf(int header);
    std::array<TSenderAddress, AddressHeaderCount> senderAddresses_;
    // The Received lines, split and their addresses found once per message
    // (views into the kept Received value).
    void AnalyzeReceivedLines();
    bool receivedAnalysed_ = false;
    int8_t receivedPresent_ = -1;  // whether a Received field opens a line; -1: not looked for yet
    platform::TDateTime messageDate_ = 0;
    bool messageDateRead_ = false;
    int8_t invalidSender_ = -1, invalidDate_ = -1, invalidReceived_ = -1;  // -1: not worked out yet
};

}  // namespace filtering
