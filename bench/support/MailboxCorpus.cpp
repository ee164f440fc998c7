/*
 * Builds a repeatable mailbox and filter list from seeded number streams and turns raw messages
 * into message records. MailboxMessage seeds its stream with the message number alone, so a
 * message can be made without its neighbours; it draws a size, then text, headers and attachments.
 * WriteMailbox puts these messages on disk, while MailboxStoredRecord makes them in memory, passes
 * them through MailboxRecord and keeps the results. RealisticFilterMix has a stream of its own but
 * shares the word and domain tables, which lets some of its filters hold. A draw added, dropped or
 * moved changes the values drawn after it.
 */
#include "support/MailboxCorpus.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

#include "filtering/FilterVocabulary.h"
#include "platform/AsciiText.h"
#include "platform/MailMessage.h"
#include "records/SharedProcs.h"

using filtering::DecodeHeaderText;
using filtering::DefaultLookInMask;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::TAttachmentPartInfo;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::TTextPartInfo;
using filtering::ctContains;
using filtering::ctContainsWord;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctLess;
using filtering::ctNoCondition;
using filtering::faAccept;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::foAddressPartOnly;
using filtering::foWildcard;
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
using filtering::ftSenderEqualsRecipient;
using filtering::ftSenderNotReplyAddress;
using filtering::ftSize;
using filtering::ftSubject;

namespace bench {

namespace {

// A fixed stream of numbers per seed.
class TRandom {
public:
    // Unsigned overflow here and in Next wraps by definition and is counted on.
    explicit TRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high].
    int64_t Between(int64_t low, int64_t high) {
        // The remainder by the span keeps the result in range: for 1 to 3 the span is 3, and a
        // draw of 10 gives 1 + 1 = 2. low must not be above high, since high = low - 1 would make
        // the divisor zero.
        return low + static_cast<int64_t>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    bool Chance(int percent) { return Between(0, 99) < percent; }
    template <typename T, size_t N>
    const T& Pick(const T (&from)[N]) {
        return from[Next() % N];
    }

private:
    uint64_t state_;
};

const char* const kWords[] = {
    "meeting", "report", "lunch", "quarterly", "budget", "review", "project", "team", "schedule", "update",
    "thanks", "please", "attached", "draft", "notes", "call", "tomorrow", "office", "client", "invoice",
    "numbers", "plan", "agenda", "summary", "holiday", "photos", "weekend", "family", "dinner", "garden",
    "release", "server", "backup", "question", "answer", "travel", "ticket", "hotel", "contract", "delivery",
    "order", "payment", "account", "statement", "newsletter", "event", "community", "library", "school", "music"};
// What the spam of the mailbox says, and what the filter mix looks for.
const char* const kSpamWords[] = {
    "viagra", "casino", "lottery", "winner", "mortgage", "refinance", "pharmacy", "rolex", "replica", "bitcoin",
    "investment", "guaranteed", "unsubscribe", "limited offer", "act now", "free money", "weight loss",
    "cheap meds", "no prescription", "claim your prize"};
const char* const kDomains[] = {"example.com", "example.org", "example.net", "mail.example", "corp.example",
                                "uni.example", "isp.example", "shop.example"};
const char* const kMailers[] = {"Desk Mail 5.1", "WebPost 2.0", "Pocket Mailer 3", "QuickSend 1.4"};
// Encoded words: UTF-8 (B), ISO-8859-1 (Q), KOI8-R (B), GB2312 (B).
const char* const kEncodedWords[] = {"=?UTF-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4g4pyT?=",
                                     "=?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=",
                                     "=?KOI8-R?B?0NLJ18XUIM3J0g==?=",
                                     "=?GB2312?B?xOO6wyDTyrz+?="};
// The same texts as body lines in their charsets.
struct TCharsetText {
    const char* charset;
    const char* line;
};
// Some literals are split before an "e" because a hex escape takes in every hex digit that
// follows: unsplit, the "e" would become part of the escape.
const TCharsetText kCharsetTexts[] = {{"utf-8", "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen \xE2\x9C\x93"},
                                      {"iso-8859-1", "Gr\xFC\xDF" "e aus M\xFCnchen"},
                                      {"koi8-r", "\xD0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2"},
                                      {"gb2312", "\xC4\xE3\xBA\xC3 \xD3\xCA\xBC\xFE"},
                                      {"us-ascii", "Greetings from Munich"}};

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. With lines
// set, a break follows each 76 characters, so an input of 57 bytes ends with a break and one of 54
// does not.
std::string Base64(const std::string& bytes, bool lines) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        column += 4;
        if (lines && column >= 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

std::string QuotedPrintable(const std::string& text) {
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A CRLF pair passes through as a real line break and restarts the column; the extra ++i
        // steps over the "\n". A CR or LF on its own is copied like any other character.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        char piece[4];
        if (c >= 0x80 || c == '=') {
            std::snprintf(piece, sizeof piece, "=%02X", c);
        } else {
            piece[0] = static_cast<char>(c);
            piece[1] = 0;
        }
        const size_t length = std::char_traits<char>::length(piece);
        // A piece is never split, and 75 leaves room for the "=" of the soft break, so lines stay
        // within 76 characters: at column 74 an "=FC" would reach 77 and goes to the next line.
        if (column + length > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += length;
    }
    return out;
}

// About `size` bytes of text: sentences of words, now and then a line in
// the charset, a spam phrase when the message is spam.
std::string Text(TRandom& random, size_t size, const TCharsetText& charset, bool spam, bool html) {
    std::string text;
    int n = 0;
    while (text.size() < size) {
        if (html && n % 40 == 0) text += n % 120 == 0 ? "<p><a href=\"http://www.example.com/page\">" : "<p>";
        // The spam phrase falls on n = 7, 57, 107 and the charset line on n = 30, 90, 150; the
        // last digits differ, so neither ever takes the other's place.
        if (spam && n % 50 == 7)
            text += random.Pick(kSpamWords);
        else if (n % 60 == 30)
            text += charset.line;
        else if (html && n % 9 == 4)
            text += std::string("<b>") + random.Pick(kWords) + "</b>";
        else
            text += random.Pick(kWords);
        ++n;
        if (html && n % 40 == 0)
            text += n % 120 == 0 ? "</a></p>\r\n" : "</p>\r\n";
        else
            text += n % 12 == 0 ? ".\r\n" : " ";
    }
    return text;
}

std::string Bytes(TRandom& random, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
        uint64_t v = random.Next();
        for (size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    return bytes;
}

// 1 KB to 2 MB, about 50 KB on average.
size_t MessageSize(TRandom& random) {
    // Out of 1000 values 620 give up to 10 KB, 300 up to 100 KB, 75 up to 500 KB and 5 more than
    // that. With middle values of about 5.5, 55, 300 and 1274 KB this comes to 3.4 + 16.5 + 22.5 +
    // 6.4, near 49 KB.
    const int bucket = static_cast<int>(random.Between(0, 999));
    if (bucket < 620) return static_cast<size_t>(random.Between(1024, 10 * 1024));
    if (bucket < 920) return static_cast<size_t>(random.Between(10 * 1024, 100 * 1024));
    if (bucket < 995) return static_cast<size_t>(random.Between(100 * 1024, 500 * 1024));
    return static_cast<size_t>(random.Between(500 * 1024, 2 * 1024 * 1024));
}

std::string Ip(TRandom& random, bool spam) {
    return spam ? "203.0.113." + std::to_string(random.Between(1, 254))
                : "198.51." + std::to_string(random.Between(0, 99)) + "." + std::to_string(random.Between(1, 254));
}

std::string Header(TRandom& random, int i, bool spam, const std::string& contentType) {
    std::string from = spam ? "promo" + std::to_string(random.Between(0, 999)) + "@spam" +
                                  std::to_string(random.Between(0, 39)) + ".example"
                            : "user" + std::to_string(random.Between(0, 399)) + "@" + random.Pick(kDomains);
    std::string header = "Return-Path: <" + from + ">\r\n";
    const int hops = static_cast<int>(random.Between(2, 6));
    char date[64];
    std::snprintf(date, sizeof date, "Mon, 14 Dec 2026 %02d:%02d:%02d +0000", (i / 3600) % 24, (i / 60) % 60, i % 60);
    // Received lines run from the newest hop to the oldest: h = 0 is taken in by the mailbox's own
    // host, and the last one names the sender's machine. There are at least two, so the spam
    // address never stands in the first line.
    for (int h = 0; h < hops; ++h) {
        const bool last = h == hops - 1;
        const std::string host = last ? (spam ? "bulk" : "desk") + std::to_string(random.Between(1, 99)) + ".client.example"
                                      : "relay" + std::to_string(random.Between(1, 50)) + "." + random.Pick(kDomains);
        header += "Received: from " + host + " (" + host + " [" + Ip(random, spam && last) + "])\r\n\tby " +
                  (h == 0 ? std::string("mx.home.example") : "hop" + std::to_string(h) + ".example") +
                  " with ESMTP id " + std::to_string(random.Next() % 1000000000) + ";\r\n\t" + date + "\r\n";
    }
    header += "Message-ID: <" + std::to_string(i) + "." + std::to_string(random.Next() % 100000) + "@" +
              from.substr(from.find('@') + 1) + ">\r\n";
    header += std::string("Date: ") + date + "\r\n";
    const std::string name = random.Chance(25) ? random.Pick(kEncodedWords) : "Sender " + std::to_string(i % 400);
    header += "From: \"" + name + "\" <" + from + ">\r\n";
    header += "To: " + MailboxAccount() + (random.Chance(20) ? ", team@lists.example" : "") + "\r\n";
    if (random.Chance(15)) header += "Cc: boss@home.example\r\n";
    std::string subject = spam ? std::string(random.Pick(kSpamWords)) + " " + random.Pick(kWords)
                               : std::string(random.Pick(kWords)) + " " + random.Pick(kWords) + " " +
                                     std::to_string(i);
    if (random.Chance(30)) subject += std::string(" ") + random.Pick(kEncodedWords);
    header += "Subject: " + subject + "\r\n";
    if (random.Chance(60)) header += std::string("X-Mailer: ") + random.Pick(kMailers) + "\r\n";
    header += "MIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n";
    return header;
}

std::string TextPart(TRandom& random, size_t size, bool spam, bool html, bool withHeader) {
    const TCharsetText& charset = random.Pick(kCharsetTexts);
    std::string body = Text(random, size, charset, spam, html);
    if (html) body = "<html><body>\r\n" + body + "\r\n</body></html>";
    const int encoding = static_cast<int>(random.Between(0, 2));
    std::string header = std::string("Content-Type: ") + (html ? "text/html" : "text/plain") + "; charset=" +
                         charset.charset + "\r\nContent-Transfer-Encoding: ";
    if (encoding == 0) {
        header += "8bit";
    } else if (encoding == 1) {
        header += "quoted-printable";
        body = QuotedPrintable(body);
    } else {
        header += "base64";
        body = Base64(body, true);
    }
    return withHeader ? header + "\r\n\r\n" + body : body;
}

}  // namespace

const std::string& MailboxAccount() {
    static const std::string account = "me@home.example";
    return account;
}

std::string MailboxMessage(int i) {
    TRandom random(static_cast<uint64_t>(i) + 1);
    const size_t size = MessageSize(random);
    // Spam and kind go by i and not by a draw: i = 3 is plain spam, 33 is HTML spam (33 % 24 = 9)
    // and 13 is multipart spam.
    const bool spam = i % 10 == 3;
    const int kind = i % 24;  // 0-7 plain, 8-10 HTML, the rest multipart
    if (kind < 11) {
        const bool html = kind >= 8;
        std::string part = TextPart(random, size, spam, html, true);
        // The part header holds no blank line, so the first one found ends it. Its first line is
        // the Content-Type, whose 14 leading characters are cut off below because Header writes
        // them itself.
        const size_t split = part.find("\r\n\r\n");
        const std::string partHeader = part.substr(0, split);
        std::string contentType = partHeader.substr(14, partHeader.find("\r\n") - 14);
        std::string message = Header(random, i, spam, contentType);
        message += partHeader.substr(partHeader.find("\r\n") + 2) + "\r\n\r\n" + part.substr(split + 4) + "\r\n";
        return message;
    }
    // Neither the base64 nor the quoted-printable output can hold "=_", and no text put into a
    // body does, so a boundary cannot turn up inside a part.
    const std::string boundary = "=_mix_" + std::to_string(i);
    const std::string alternative = "=_alt_" + std::to_string(i);
    std::string message = Header(random, i, spam, "multipart/mixed; boundary=\"" + boundary + "\"");
    message += "\r\nThis is a multi-part message in MIME format.\r\n";
    // A sixth of the size plus 512 bytes goes to text, up to 48 KB: size 60000 gives 10512, and
    // the cap applies from 291840 on.
    const size_t textSize = std::min<size_t>(size / 6 + 512, 48 * 1024);
    message += "\r\n--" + boundary + "\r\n";
    if (random.Chance(60)) {
        message += "Content-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n";
        message += "--" + alternative + "\r\n" + TextPart(random, textSize / 2, spam, false, true) + "\r\n";
        message += "--" + alternative + "\r\n" + TextPart(random, textSize / 2, spam, true, true) + "\r\n";
        message += "--" + alternative + "--\r\n";
    } else {
        message += TextPart(random, textSize, spam, false, true) + "\r\n";
    }
    static const char* const types[] = {"application/pdf", "image/jpeg", "application/zip", "image/png"};
    static const char* const names[] = {"report.pdf", "photo.jpg", "files.zip", "chart.png"};
    const int attachments = static_cast<int>(random.Between(1, 3));
    // Comparing first keeps the unsigned subtraction from wrapping round. When nothing is left,
    // the attachments share 1024 characters: 1024 * 3 / 4 / 3 is 256 bytes each for three of them,
    // the 3 / 4 allowing for the growth in base64.
    const size_t left = size > message.size() + textSize ? size - message.size() - textSize : 1024;
    for (int a = 0; a < attachments; ++a) {
        const size_t k = random.Next() % 4;
        message += "\r\n--" + boundary + "\r\nContent-Type: " + types[k] + "; name=\"" + names[k] +
                   "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
                   names[k] + "\"\r\n\r\n";
        message += Base64(Bytes(random, left * 3 / 4 / static_cast<size_t>(attachments)), true) + "\r\n";
    }
    message += "\r\n--" + boundary + "--\r\n";
    return message;
}

// The result of mkdir is not looked at: an existing folder is fine, and an unusable one shows up
// when a file fails to open. Files already there are kept whatever they hold, so after a change to
// the generator the folder has to be emptied to get the new messages.
bool WriteMailbox(const std::string& folder, int count) {
    ::mkdir(folder.c_str(), 0700);
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + std::to_string(i) + ".eml";
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) continue;
        // The message gets its final name only when complete, so a run cut short leaves no
        // half-written ".eml" for the next one to skip over.
        std::ofstream out(path + ".part", std::ios::binary);
        out << MailboxMessage(i);
        out.close();
        if (!out || std::rename((path + ".part").c_str(), path.c_str()) != 0) return false;
    }
    return true;
}

// The seed is fixed and count only ends the loop, so a shorter mix is the start of a longer one:
// the first 100 filters of 1000 are those of a mix of 100.
std::vector<TGeneralFilterRecord> RealisticFilterMix(int count) {
    std::vector<TGeneralFilterRecord> filters;
    TRandom random(4242);
    static const uint8_t actions[] = {faKill, faSpam, faSpam, faPossibleSpam, faKillAfterComplaining};
    // The fixed header checks come first in every filters file.
    static const uint8_t fixed[] = {ftInvalidSenderAddress, ftSenderNotReplyAddress, ftSenderEqualsRecipient,
                                    ftInvalidDateField, ftInvalidReceivedField};
    for (int i = 0; i < count; ++i) {
        TGeneralFilterRecord d;
        d.Clear();
        // Drawn for every filter but often replaced: the fixed checks take faPossibleSpam;
        // friends, friend domains and mailing lists take faAccept; and from i = 10 on, each tenth
        // filter that does not accept takes faKill. faSpam stands twice in the table and so has
        // two chances in five.
        d.FilterActionType = random.Pick(actions);
        // Words no message has (most of a large filter set), and the spam
        // words the mailbox's spam carries (about one in ten messages).
        const std::string word = i % 10 == 0 ? std::string(random.Pick(kSpamWords))
                                             : std::string(random.Pick(kWords)) + std::to_string(i);
        const int kind = static_cast<int>(random.Between(0, 99));
        // sizeof counts the entries because each is one byte; with a wider element type the index
        // would run past the end of fixed.
        if (i < static_cast<int>(sizeof fixed)) {
            d.FilterType = fixed[i];
            d.FilterActionType = faPossibleSpam;
        } else if (kind < 25) {
            d.FilterType = ftFriendAddress;
            d.ConditionType1 = ctEquals;
            // Ordinary senders are user0 to user399, so about one friend filter in ten has a user
            // number that the mailbox uses.
            d.ConditionText1 = "user" + std::to_string(random.Between(0, 3999)) + "@" + random.Pick(kDomains);
            d.FilterActionType = faAccept;
        } else if (kind < 30) {
            d.FilterType = ftFriendDomain;
            d.ConditionType1 = ctEquals;
            d.ConditionText1 = "friends" + std::to_string(i) + ".example";
            d.FilterActionType = faAccept;
        } else if (kind < 35) {
            d.FilterType = ftMailingList;
            d.ConditionType1 = ctEquals;
            d.ConditionText1 = "list" + std::to_string(i) + "@lists.example";
            d.FilterActionType = faAccept;
        } else if (kind < 47) {
            d.FilterType = ftSender;
            d.ConditionExtInfo = DefaultLookInMask;
            if (random.Chance(50)) {
                d.ConditionType1 = ctNoCondition;
                d.ConditionType2 = ctEndsWith;
                // Spam comes from spam0 to spam39, so only filters whose i % 400 is below 40 name
                // a domain in use.
                d.ConditionText2 = "spam" + std::to_string(i % 400) + ".example";
            } else {
                d.ConditionType1 = ctContains;
                // Spam addresses have "promo" and up to three digits before the "@", so "promo"
                // fits them all and the form with the final "x" fits none.
                d.ConditionText1 = i % 10 == 0 ? "promo" : "promo" + std::to_string(i) + "x";
                d.ConditionType2 = ctNoCondition;
            }
        } else if (kind < 77) {
            const bool subject = kind < 62;
            d.FilterType = subject ? ftSubject : ftMessageText;
            d.ConditionType1 = random.Chance(50) ? ctContainsWord : ctContains;
            d.ConditionText1 = word;
            if (random.Chance(15)) {
                const std::string other = random.Pick(kWords);
                // A pattern filter takes ctContains whichever condition was drawn above. The spam
                // word leads in a subject pattern as it does in spam subjects, so "casino*lunch"
                // suits the subject "casino lunch".
                d.ConditionType1 = ctContains;
                d.Options = foWildcard;
                TGeneralFilterRecord::CompilePattern(d, subject ? word + "*" + other : other + "*" + word);
            }
        } else if (kind < 92) {
            d.FilterType = ftHeader;
            switch (random.Between(0, 3)) {
                case 0:
                    d.ConditionType1 = ctContains;
                    d.ConditionText1 = "bulkmailer " + std::to_string(i);
                    d.ConditionText2 = "X-Mailer";
                    break;
                case 1:
                    d.ConditionType1 = ctEquals;
                    d.ConditionText1 = "203.0." + std::to_string(i % 256) + "." + std::to_string(i / 256 % 256);
                    d.ConditionText2 = "Received(Except First)";
                    d.Options = foAddressPartOnly;
                    break;
                case 2:
                    d.ConditionType1 = ctContains;
                    d.ConditionText1 = "bulk" + std::to_string(i % 1000) + ".spam.example";
                    d.ConditionText2 = "Received";
                    break;
                default:
                    d.ConditionType1 = ctEndsWith;
                    // The ">" belongs to the text because the Return-Path line ends with it.
                    d.ConditionText1 = "@spam" + std::to_string(i % 1000) + ".example>";
                    d.ConditionText2 = "Return-Path";
                    break;
            }
        } else if (kind < 95) {
            d.FilterType = ftSize;
            d.ConditionType1 = ctGreater;
            d.Size1From = static_cast<int32_t>(random.Between(20, 60)) * 1024 * 1024;
        } else if (kind < 97) {
            d.FilterType = ftPriority;
            d.ConditionType1 = ctEquals;
            d.Priority1From = 0;
        } else {
            d.FilterType = ftDate;
            d.ConditionType1 = ctLess;
            d.Date1From = 1.0;
        }
        // What looks for the spam words kills.
        if (i % 10 == 0 && i >= static_cast<int>(sizeof fixed) && d.FilterActionType != faAccept)
            d.FilterActionType = faKill;
        filters.push_back(d);
    }
    return filters;
}

namespace {
std::string WithoutFinalBreak(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
}  // namespace

TMessageRecord MailboxRecord(const std::string& raw) {
    platform::TMailMessage m;
    m.Parse(raw);
    TMessageRecord record;
    record.priority = static_cast<uint8_t>(std::clamp(m.priority, 0, 4));
    record.SetHeaderText(DecodeHeaderText(WithoutFinalBreak(m.header.Text())));
    record.size = static_cast<uint32_t>(raw.size());
    record.messageDate = 46370.25;
    // Parts are added back to front: for a plain text, an HTML text and a PDF, the PDF is added
    // first and the plain text last.
    for (auto it = m.parts.rbegin(); it != m.parts.rend(); ++it) {
        if (it->IsText()) {
            if (platform::TrimmedView(it->body).empty()) continue;
            TTextPartInfo info;
            info.header = DecodeHeaderText(WithoutFinalBreak(it->header.Text()));
            info.body = it->body;
            record.AddPart(std::move(info));
        } else {
            TAttachmentPartInfo info;
            info.header = DecodeHeaderText(WithoutFinalBreak(it->header.Text()));
            info.path = "/nonexistent/attachment";
            record.AddAttachment(std::move(info));
        }
    }
    // Reached when there was no text part or only blank ones; the whole body then stands in, so
    // that text filters have something to read.
    if (record.GetPartCount() == 0) record.AddPart({0, 0, "", m.body});
    return record;
}

TMessageRecord MailboxStoredRecord(int i) {
    constexpr int kMailbox = 10000;
    static std::vector<TMessageRecord> records;
    const int m = i % kMailbox;
    // Makes the missing records up to m in order, so a first call with i = 9999 makes all 10,000,
    // while later calls only copy. i must not be negative.
    while (static_cast<int>(records.size()) <= m)
        records.push_back(MailboxRecord(MailboxMessage(static_cast<int>(records.size()))));
    TMessageRecord r = records[static_cast<size_t>(m)];
    r.SetUidl("uidl-" + std::to_string(i) + "-0123456789abcdef");
    r.downloadTime = 46370.25 + i / 1000.0;
    // Both times grow with i, and the message date stays earlier than the download time: for i =
    // 1200 it is 46371.0 against 46371.45.
    r.messageDate = 46370.0 + i / 1200.0;
    r.read = i % 3 == 0;
    // The mark goes by i and not by what the message says. Spam is tested first, so i = 70 is spam
    // and not possible spam; the reason stays empty when the kind is zero.
    r.kind = static_cast<uint16_t>(i % 10 == 0 ? MessageKindSpam : (i % 7 == 0 ? MessageKindPossibleSpam : 0));
    r.SetReason(r.kind ? "Subject contains 'casino'" : "");
    return r;
}

}  // namespace bench
