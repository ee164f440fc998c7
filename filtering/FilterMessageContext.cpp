#include "filtering/FilterMessageContext.h"

#include <atomic>

#include "filtering/MessageTextCompressor.h"
#include "filtering/MessageTextCompressorFormatterImpl.h"
#include "filtering/MessageTextFormatter.h"
#include "filtering/LowerCaseText.h"
#include "platform/AsciiText.h"
#include "platform/MailAddress.h"
#include "platform/MailHeader.h"
#include "platform/TextCase.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using records::EIniFileException;
using records::GetEmailDomain;
using records::GetEmailUser;
using records::IsEmailAddress;
using records::TSettings;

namespace filtering {

namespace {

// The room of the per-part texts kept for the thread's next message, at
// most, all together; what lies beyond is given back.
constexpr size_t kKeptRoom = size_t{4} << 20;
constexpr size_t kKeptParts = 64;
// The same for the header look-ups: their values and field texts together,
// and the entries of each list.
constexpr size_t kKeptLookUpRoom = size_t{1} << 20;
constexpr size_t kKeptLookUps = 256;

// Keeps the text's room while the room kept so far allows, else gives it
// back. A kept text keeps its bytes too: the next message's pass writes over
// them (see MakeRoom) without clearing them first.
void KeepRoom(std::string& text, size_t& kept) {
    if (kept + text.capacity() > kKeptRoom)
        std::string().swap(text);
    else
        kept += text.capacity();
}

// -1: not read yet. The setting is a 32-bit value, so the sentinel lies outside it.
std::atomic<int64_t> cachedLookInMask{-1 - static_cast<int64_t>(UINT32_MAX)};
constexpr int64_t kNotRead = -1 - static_cast<int64_t>(UINT32_MAX);
constexpr int32_t kDefaultLookInMask = 164;  // From, Reply-To, Sender

int32_t ReadDefaultLookInMask() {
    try {
        TSettings settings;
        return settings.GetDefaultLookInConditionExtInfo();
    } catch (const EIniFileException&) {
        // A settings file that cannot take its version line: the built-in
        // mask serves, and the windows report the file when they next use it.
        return kDefaultLookInMask;
    }
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The text lowered into `out`, its room reused (AnsiLowerCase's bytes).
// Addresses and most short values are ASCII, where only the capitals
// change; a longer text is lowered sixteen bytes at a time.
void LowerInto(std::string_view text, std::string& out) {
    if (text.size() <= 64 && IsAscii(text)) {
        out.assign(text);
        for (char& c : out) c = platform::LowerChar(c);
        return;
    }
    out.resize(filtering::LowerCaseTextInto(text, out));
}

// The list's element `at`, added where the list is that long: an element
// kept from an earlier message lends its room.
std::string& Slot(TStringList& list, size_t at) {
    if (at == list.size()) list.emplace_back();
    return list[at];
}

// Whether a line of the text (its start, or after a LF) opens with the
// name and a colon.
bool OpensALine(std::string_view text, std::string_view name) {
    auto opensAt = [&](size_t at) {
        return text.size() - at > name.size() && text.compare(at, name.size(), name) == 0 &&
               text[at + name.size()] == ':';
    };
    if (opensAt(0)) return true;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1))
        if (opensAt(lf + 1)) return true;
    return false;
}

void AppendAll(TStringList& to, const TStringList& from) { to.insert(to.end(), from.begin(), from.end()); }

std::string JoinWithBlanks(const TStringList& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) text += ' ';
        text += list[i];
    }
    return text;
}

}  // namespace

int32_t CachedDefaultLookInMask() {
    int64_t value = cachedLookInMask.load(std::memory_order_acquire);
    if (value != kNotRead) return static_cast<int32_t>(value);
    int32_t read = ReadDefaultLookInMask();
    cachedLookInMask.store(read, std::memory_order_release);
    return read;
}

void ReloadDefaultLookInMask() { cachedLookInMask.store(kNotRead, std::memory_order_release); }

const std::array<const char*, TFilterMessageContext::AddressHeaderCount> TFilterMessageContext::AddressHeaderNames = {
    "Cc", "Errors-To", "From", "Message-Id", "Received", "Reply-To", "Return-Path", "Sender", "To", "X-Complain-To"};
const std::array<uint8_t, TFilterMessageContext::AddressHeaderCount> TFilterMessageContext::AddressHeaderTypes = {
    1, 9, 10, 13, 17, 21, 22, 23, 26, 27};

TFilterMessageContext::TFilterMessageContext(const TMessageRecord& message)
    : TFilterMessageContext(message, CachedDefaultLookInMask()) {}

TFilterMessageContext::TFilterMessageContext(const TMessageRecord& message, int32_t defaultLookInMask)
    : Message(message), DefaultLookInMask(defaultLookInMask) {
    Parse();
}

TFilterMessageContext::~TFilterMessageContext() {
    size_t kept = 0;
    for (TPartTexts& texts : parts_) {
        texts.lowerDone = texts.convertedDone = texts.convertedLowerDone = texts.markupLowerDone = false;
        KeepRoom(texts.bodyLower, kept);
        KeepRoom(texts.converted, kept);
        KeepRoom(texts.convertedLower, kept);
        KeepRoom(texts.markup, kept);
        KeepRoom(texts.markupLower, kept);
    }
    // The list itself only while it is short.
    std::vector<TPartTexts>& spare = SpareParts();
    if (spare.size() < parts_.size() && parts_.size() <= kKeptParts) spare.swap(parts_);
    // The look-ups likewise, while their room is small.
    std::unique_ptr<TLookUps>& spareLookUps = SpareLookUps();
    if (!lookUps_ || spareLookUps) return;
    Subject.swap(lookUps_->subject);
    SubjectLower.swap(lookUps_->subjectLower);
    HeaderLower.swap(lookUps_->headerLower);
    PartVariants.swap(lookUps_->partVariants);
    partHtml_.swap(lookUps_->partHtml);
    size_t lookUpRoom = lookUps_->headerLower.capacity() + lookUps_->subject.capacity() +
                        lookUps_->subjectLower.capacity() +
                        lookUps_->receivedLines.capacity() * sizeof(TReceivedLine) +
                        lookUps_->receivedAddresses.capacity() * sizeof(std::string_view) +
                        lookUps_->addresses.capacity() * sizeof(std::string);
    for (const THeaderAddresses& lists : lookUps_->headerAddresses)
        lookUpRoom += (lists.Users.capacity() + lists.Domains.capacity() + lists.UsersLower.capacity() +
                       lists.DomainsLower.capacity() + lists.Whole.capacity()) *
                      sizeof(std::string);
    for (const THeaderValue& entry : lookUps_->values) lookUpRoom += entry.value.capacity() + entry.lower.capacity();
    for (const TKeptFieldText& entry : lookUps_->fieldTexts)
        lookUpRoom += entry.text.Value.capacity() + entry.text.Lower.capacity();
    if (lookUpRoom <= kKeptLookUpRoom && lookUps_->values.size() <= kKeptLookUps &&
        lookUps_->fieldTexts.size() <= kKeptLookUps)
        spareLookUps = std::move(lookUps_);
}

std::unique_ptr<TFilterMessageContext::TLookUps>& TFilterMessageContext::SpareLookUps() {
    thread_local std::unique_ptr<TLookUps> spare;
    return spare;
}

std::vector<TFilterMessageContext::TPartTexts>& TFilterMessageContext::SpareParts() {
    thread_local std::vector<TPartTexts> spare;
    return spare;
}

const std::string& TFilterMessageContext::DecodedHeaderValue(std::string_view name, std::string& decoded) {
    const std::string& value = HeaderValue(name);
    // The stored header is decoded already; a value can still carry an
    // encoded word that was not decoded when it was stored.
    if (value.find("=?") == std::string::npos) return value;
    decoded = platform::DecodeHeaderWords(value);
    return decoded;
}

void TFilterMessageContext::Parse() {
    // The header list is read by every look-up to come, here and by the
    // filters: its memory is asked for now, while the header is lowered.
    Message.HeaderList().Prefetch();
    PartCount = Message.GetPartCount();
    // The thread's look-up lists lend their room; none of their entries count yet.
    lookUps_ = std::move(SpareLookUps());
    if (!lookUps_) lookUps_ = std::make_unique<TLookUps>();

    // Into the room the thread's last message left; through the look-up
    // kept for the message (filters ask for these too).
    Subject.swap(lookUps_->subject);
    SubjectLower.swap(lookUps_->subjectLower);
    HeaderLower.swap(lookUps_->headerLower);
    Subject.assign(HeaderValue("Subject"));
    LowerInto(Subject, SubjectLower);
    filtering::LowerCaseText(Message.header, HeaderLower);

    const std::string& contentType = HeaderValue("Content-Type");
    // The texts of the thread's last message, emptied, lend their room.
    // Only the first PartCount are used.
    parts_.clear();
    parts_.swap(SpareParts());
    if (parts_.size() < static_cast<size_t>(PartCount)) parts_.resize(static_cast<size_t>(PartCount));
    PartVariants.swap(lookUps_->partVariants);
    partHtml_.swap(lookUps_->partHtml);
    PartVariants.clear();
    partHtml_.clear();
    for (int i = 0; i < PartCount; ++i) {
        const std::string type = Message.GetPartContentType(i, contentType);
        PartVariants.push_back(filtering::IsCompressibleContentType(type) ? 2 : 1);
        partHtml_.push_back(filtering::IsFormattableContentType(type) ? 1 : 0);
    }
}

const TFilterMessageContext::THeaderAddresses& TFilterMessageContext::HeaderAddresses(int header) {
    const auto k = static_cast<size_t>(header);
    THeaderAddresses& lists = lookUps_->headerAddresses[k];
    if (headersParsed_ & (1u << k)) return lists;
    // Made anew in the room the thread's last message left (its strings
    // written over); it counts once it is whole.
    TStringList& addresses = lookUps_->addresses;
    std::string decoded;
    const std::string& value = DecodedHeaderValue(AddressHeaderNames[k], decoded);
    const bool single = header == FromHeader || header == ReplyToHeader || header == SenderHeader;
    if (single && &value != &decoded) {
        // The field's one address, as the sender check read it.
        addresses.clear();
        if (!value.empty() && SenderAddressOf(header).isEmail) addresses.push_back(SenderAddressOf(header).address);
    } else {
        ExtractAddressesByType(AddressHeaderTypes[k], value, addresses, true, true);
    }
    const bool whole = header == CcHeader || header == FromHeader || header == ReplyToHeader ||
                       header == SenderHeader || header == ToHeader;
    // An address without "@" is a domain with an empty user.
    size_t n = 0;
    for (const std::string& address : addresses) {
        const size_t at = address.find('@');
        const std::string_view text(address);
        const std::string_view user = at == std::string::npos ? std::string_view() : text.substr(0, at);
        const std::string_view domain = at == std::string::npos ? text : text.substr(at + 1);
        if (whole) LowerInto(address, Slot(lists.Whole, n));
        Slot(lists.Users, n).assign(user);
        LowerInto(user, Slot(lists.UsersLower, n));
        Slot(lists.Domains, n).assign(domain);
        LowerInto(domain, Slot(lists.DomainsLower, n));
        ++n;
    }
    lists.Whole.resize(whole ? n : 0);
    lists.Users.resize(n);
    lists.UsersLower.resize(n);
    lists.Domains.resize(n);
    lists.DomainsLower.resize(n);
    headersParsed_ |= 1u << k;
    return lists;
}

void TFilterMessageContext::MergeAddressLists(int32_t mask, TAddressLists& lists) {
    lists.Users.clear();
    lists.Domains.clear();
    lists.UsersLower.clear();
    lists.DomainsLower.clear();
    for (int k = 0; k < AddressHeaderCount; ++k) {
        if ((mask & (1 << k)) == 0) continue;
        const THeaderAddresses& header = HeaderAddresses(k);
        AppendAll(lists.Users, header.Users);
        AppendAll(lists.Domains, header.Domains);
        AppendAll(lists.UsersLower, header.UsersLower);
        AppendAll(lists.DomainsLower, header.DomainsLower);
    }
}

const TFilterMessageContext::TAddressLists& TFilterMessageContext::GetAddressLists(int32_t mask) {
    // Only the ten header bits make a difference.
    auto& slot = masks_[mask & ((1 << AddressHeaderCount) - 1)];
    if (!slot) {
        auto lists = std::make_unique<TAddressLists>();
        MergeAddressLists(mask, *lists);
        slot = std::move(lists);
    }
    return *slot;
}

void TFilterMessageContext::MakePlainPartTexts(int part, bool asWritten, bool lowered) {
    TPartTexts& texts = parts_[static_cast<size_t>(part)];
    // A large part's compressed texts are made only as they are asked for.
    if (!IsLargePart(part)) asWritten = lowered = true;
    asWritten = asWritten && !texts.convertedDone;
    lowered = lowered && !texts.convertedLowerDone;
    const bool lowerToo = MakesAllTexts(part) && !texts.lowerDone;
    const TPlainTextLengths lengths = filtering::LowerAndCompressPlainTextInto(
        Message.textParts[static_cast<size_t>(part)].body, lowerToo ? &texts.bodyLower : nullptr,
        asWritten ? &texts.converted : nullptr, lowered ? &texts.convertedLower : nullptr);
    if (asWritten) {
        texts.convertedSize = lengths.words;
        texts.convertedDone = true;
    }
    if (lowered) {
        texts.convertedLowerSize = lengths.wordsLower;
        texts.convertedLowerDone = true;
    }
    if (lowerToo) {
        texts.bodyLowerSize = lengths.lower;
        texts.lowerDone = true;
    }
}

void TFilterMessageContext::BodyWords(int part, std::string* words, std::string* wordsLower) {
    TPartTexts& texts = parts_[static_cast<size_t>(part)];
    const bool lowerToo = MakesAllTexts(part) && !texts.lowerDone;
    const TPlainTextLengths lengths = filtering::LowerAndCompressPlainTextInto(
        Message.textParts[static_cast<size_t>(part)].body, lowerToo ? &texts.bodyLower : nullptr, words, wordsLower);
    if (words) words->resize(lengths.words);
    if (wordsLower) wordsLower->resize(lengths.wordsLower);
    if (lowerToo) {
        texts.bodyLowerSize = lengths.lower;
        texts.lowerDone = true;
    }
}

std::string_view TFilterMessageContext::BodyLower(int part) {
    TPartTexts& texts = parts_[static_cast<size_t>(part)];
    if (!texts.lowerDone) {
        if (MakesAllTexts(part) && !texts.convertedDone && PartVariant(part) == 2 && !PartIsHtml(part)) {
            MakePlainPartTexts(part, true, true);
        } else {
            texts.bodyLowerSize =
                filtering::LowerCaseTextInto(Message.textParts[static_cast<size_t>(part)].body, texts.bodyLower);
        }
        texts.lowerDone = true;
    }
    return texts.BodyLower();
}

std::string_view TFilterMessageContext::ConvertedText(int part) {
    TPartTexts& texts = parts_[static_cast<size_t>(part)];
    if (!texts.convertedDone) {
        if (PartVariants[static_cast<size_t>(part)] == 2) {
            if (!PartIsHtml(part)) {
                MakePlainPartTexts(part, true, false);
                return texts.Converted();
            }
            texts.convertedSize = filtering::CompressHtmlTextInto(Message.textParts[static_cast<size_t>(part)].body,
                                                                  texts.converted, &texts.markup, &texts.markupSize);
        } else {
            // Nothing: its room may hold the bytes of an earlier message.
            texts.convertedSize = 0;
            MakeRoom(texts.converted, 1);
            texts.converted[0] = '\0';
        }
        texts.convertedDone = true;
    }
    return texts.Converted();
}

std::string_view TFilterMessageContext::HtmlMarkup(int part) {
    if (!PartIsHtml(part) || PartVariant(part) != 2) return {};
    ConvertedText(part);
    const TPartTexts& texts = parts_[static_cast<size_t>(part)];
    return {texts.markup.data(), texts.markupSize};
}

std::string_view TFilterMessageContext::HtmlMarkupLower(int part) {
    const std::string_view markup = HtmlMarkup(part);
    TPartTexts& texts = parts_[static_cast<size_t>(part)];
    if (markup.empty()) return {};
    if (!texts.markupLowerDone) {
        texts.markupLowerSize = filtering::LowerCaseTextInto(markup, texts.markupLower);
        texts.markupLowerDone = true;
    }
    return {texts.markupLower.data(), texts.markupLowerSize};
}

std::string_view TFilterMessageContext::ConvertedTextLower(int part) {
    TPartTexts& texts = parts_[static_cast<size_t>(part)];
    if (!texts.convertedLowerDone && IsLargePart(part) && PartVariant(part) == 2 && !PartIsHtml(part))
        MakePlainPartTexts(part, false, true);
    if (!texts.convertedLowerDone) {
        const std::string_view converted = ConvertedText(part);  // a plain part's makes both
        if (!texts.convertedLowerDone) {
            texts.convertedLowerSize = filtering::LowerCaseTextInto(converted, texts.convertedLower);
            texts.convertedLowerDone = true;
        }
    }
    return texts.ConvertedLower();
}

void TFilterMessageContext::PrepareAllParts() {
    for (int i = 0; i < PartCount; ++i) {
        if (IsLargePart(i)) {
            TPartTexts& texts = parts_[static_cast<size_t>(i)];
            std::string().swap(texts.converted);
            std::string().swap(texts.convertedLower);
            std::string().swap(texts.markup);
            std::string().swap(texts.markupLower);
            texts.convertedSize = texts.convertedLowerSize = texts.markupSize = texts.markupLowerSize = 0;
            texts.convertedDone = texts.convertedLowerDone = texts.markupLowerDone = false;
            BodyLower(i);
            continue;
        }
        BodyLower(i);
        ConvertedTextLower(i);
    }
}

TFilterMessageContext::THeaderValue& TFilterMessageContext::LookUp(std::string_view name) {
    // Names are the same ignoring the case of ASCII letters.
    auto entries = lookUps_->values.begin();
    for (size_t i = 0; i < headerValueCount_; ++i, ++entries) {
        THeaderValue& entry = *entries;
        // The first letters are compared here, ignoring case, before the names.
        if (entry.name.size() == name.size() &&
            (name.empty() || ((entry.name[0] ^ name[0]) & ~0x20) == 0) && platform::SameText(entry.name, name))
            return entry;
    }
    if (headerValueCount_ == lookUps_->values.size()) lookUps_->values.emplace_back();
    THeaderValue& entry = lookUps_->values[headerValueCount_++];
    entry.name.assign(name);
    entry.lowerDone = false;
    Message.HeaderList().ValueInto(name, entry.value);
    return entry;
}

const std::string& TFilterMessageContext::HeaderValue(std::string_view name) { return LookUp(name).value; }

const std::string& TFilterMessageContext::HeaderValueLower(std::string_view name) {
    THeaderValue& entry = LookUp(name);
    if (!entry.lowerDone) {
        filtering::LowerCaseText(entry.value, entry.lower);
        entry.lowerDone = true;
    }
    return entry.lower;
}

void TFilterMessageContext::AnalyzeReceivedLines() {
    if (receivedAnalysed_) return;
    SplitReceivedLines(HeaderValue("Received"), lookUps_->receivedLines, lookUps_->receivedAddresses);
    receivedAnalysed_ = true;
}

const TFilterMessageContext::THeaderFieldText& TFilterMessageContext::HeaderFieldText(const std::string& name,
                                                                                 bool addressPart) {
    for (size_t i = 0; i < fieldTextCount_; ++i) {
        const TKeptFieldText& kept = lookUps_->fieldTexts[i];
        if (kept.addressPart == addressPart && kept.name == name) return kept.text;
    }
    if (fieldTextCount_ == lookUps_->fieldTexts.size()) lookUps_->fieldTexts.emplace_back();
    TKeptFieldText& kept = lookUps_->fieldTexts[fieldTextCount_];
    THeaderFieldText& field = kept.text;
    uint8_t receivedCode = NotAReceivedType;
    std::string& fieldName = lookUps_->fieldName;
    if (GetReceivedTypeCode(name, receivedCode)) {
        fieldName = "received";
        if (addressPart) {
            // The addresses of the selected lines, from the lines' analysis.
            AnalyzeReceivedLines();
            const auto& lines = lookUps_->receivedLines;
            size_t first = 0, end = 0;
            SelectReceivedLineRange(receivedCode, lines.size(), first, end);
            field.Value.clear();
            if (first < end) {
                const auto& addresses = lookUps_->receivedAddresses;
                for (size_t a = lines[first].FirstAddress; a < lines[end - 1].EndAddress; ++a) {
                    if (a > lines[first].FirstAddress) field.Value += ' ';
                    field.Value += addresses[a];
                }
            }
        } else {
            field.Value.assign(SelectReceivedText(receivedCode, HeaderValue("Received")));
        }
    } else {
        if (IsAscii(name)) {
            fieldName.assign(name);
            for (char& c : fieldName) c = platform::LowerChar(c);
        } else {
            fieldName = platform::AnsiLowerCase(name);
        }
        if (addressPart) {
            TStringList addresses;
            ExtractAddressesByName(name, HeaderValue(name), addresses, true, true);
            field.Value = JoinWithBlanks(addresses);
        } else {
            field.Value = HeaderValue(name);
        }
    }
    LowerInto(field.Value, field.Lower);
    if (fieldName.empty()) {
        field.Present = false;
    } else if (receivedCode != NotAReceivedType && receivedPresent_ >= 0) {
        field.Present = receivedPresent_ != 0;  // the same for every Received name
    } else {
        field.Present = OpensALine(HeaderLower, fieldName);
        if (receivedCode != NotAReceivedType) receivedPresent_ = field.Present ? 1 : 0;
    }
    kept.name = name;
    kept.addressPart = addressPart;
    ++fieldTextCount_;
    return field;
}

platform::TDateTime TFilterMessageContext::ReadMessageDate() {
    std::string decoded;
    const std::string& date = DecodedHeaderValue("Date", decoded);
    platform::TDateTime local = 0;
    if (!date.empty() && platform::ParseMailDate(date, local)) messageDate_ = local;
    messageDateRead_ = true;
    return messageDate_;
}

const TFilterMessageContext::TSenderAddress& TFilterMessageContext::SenderAddressOf(int header) {
    TSenderAddress& sender = senderAddresses_[static_cast<size_t>(header)];
    if (!sender.read) {
        platform::TMailAddress address;
        if (platform::ParseAddress(HeaderValue(AddressHeaderNames[static_cast<size_t>(header)]), address))
            sender.address = std::move(address.address);
        sender.isEmail = IsEmailAddress(sender.address);
        sender.read = true;
    }
    return sender;
}

bool TFilterMessageContext::HasInvalidSenderAddress() {
    if (invalidSender_ < 0) {
        invalidSender_ = 0;
        for (int header : {FromHeader, SenderHeader, ReplyToHeader}) {
            if (HeaderValue(AddressHeaderNames[static_cast<size_t>(header)]).empty()) continue;
            if (!SenderAddressOf(header).isEmail) {
                invalidSender_ = 1;
                break;
            }
        }
    }
    return invalidSender_ != 0;
}

bool TFilterMessageContext::HasInvalidDateField() {
    if (invalidDate_ < 0) {
        const std::string& value = HeaderValue("Date");
        invalidDate_ = !value.empty() && !IsValidDateField(value);
    }
    return invalidDate_ != 0;
}

bool TFilterMessageContext::HasInvalidReceivedField() {
    if (invalidReceived_ < 0) {
        // Every line's date after its first ";" is read until one is no date.
        AnalyzeReceivedLines();
        bool valid = true;
        for (const TReceivedLine& line : lookUps_->receivedLines) {
            if (!ReceivedLineDateValid(line.Text)) {
                valid = false;
                break;
            }
        }
        invalidReceived_ = !valid;
    }
    return invalidReceived_ != 0;
}

}  // namespace filtering
