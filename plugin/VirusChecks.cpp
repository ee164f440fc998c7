#include "plugin/VirusChecks.h"

#include <cstring>
#include <string>

#include "plugin/FilterStrings.h"

namespace plugin {

namespace {

constexpr int32_t kKill = 3;
constexpr int32_t kNoVerdict = FILTER_DLL_NO_VERDICT;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// A text of the record; a null pointer (which the program never passes for
// these fields) reads as empty rather than crashing the caller.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// The count characters from the 1-based position; a position below 1 starts
// at 1 instead, and the piece ends at most at the text's end.
std::string_view SubText(std::string_view text, int64_t position, int64_t count) {
    if (position < 1) position = 1;
    if (count <= 0 || position > static_cast<int64_t>(text.size())) return {};
    return text.substr(static_cast<size_t>(position - 1), static_cast<size_t>(count));
}

// The verdict: recipients 0 and the reason text (empty when it cannot be
// loaded), cut to the buffer.
int32_t Kill(int reasonId, char* reason, uint16_t* recipients) {
    const char* text = LoadFilterString(reasonId);
    size_t length = text ? std::strlen(text) : 0;
    if (length > FILTER_DLL_REASON_BUFFER_SIZE - 1) length = FILTER_DLL_REASON_BUFFER_SIZE - 1;
    if (length > 0) std::memcpy(reason, text, length);
    reason[length] = '\0';
    *recipients = 0;
    return kKill;
}

// The boundary test: the usual part-boundary prefix, or a boundary of eight
// characters between two double quotes at the very end of the value that
// read as an integer other than -1.
bool HasWormBoundary(std::string_view contentType) {
    if (StartsWith(contentType, "multipart/mixed; boundary=\"----=_NextPart_000_")) return true;
    const int64_t length = static_cast<int64_t>(contentType.size());
    // The characters at L and L-9 must both exist: a shorter value cannot hold
    // a quoted boundary of eight characters.
    if (length < 10) return false;
    if (contentType[length - 1] != '"' || contentType[length - 10] != '"') return false;
    int32_t value = 0;
    if (!ReadInteger(SubText(contentType, length - 8, 8), value)) value = -1;
    return value != -1;
}

bool HasWormExtension(std::string_view attachmentType) {
    const int64_t length = static_cast<int64_t>(attachmentType.size());
    const std::string_view extension = SubText(attachmentType, length - 4, 4);
    for (std::string_view candidate : {".exe", ".scr", ".com", ".pif", ".bat", ".cmd", ".zip"})
        if (extension == candidate) return true;
    return false;
}

}  // namespace

bool ReadInteger(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) return false;

    uint64_t number = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        number = number * (hex ? 16 : 10) + digit;
        if (number > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        const uint32_t bits = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
        value = static_cast<int32_t>(bits);
        return true;
    }
    if (number > (negative ? 2147483648ull : 2147483647ull)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(number)) : static_cast<int32_t>(number);
    return true;
}

int32_t CheckSobigFVirus(const TFilterDllMessage& message, const THeaderFieldGetter& fields, char* reason,
                         uint16_t* recipients) {
    const std::string& contentType = fields.ContentType;
    if (contentType.size() != 50) return kNoVerdict;
    if (!StartsWith(contentType, "multipart/mixed; boundary=\"_NextPart_000_")) return kNoVerdict;
    if (fields.XMailer != "Microsoft Outlook Express 6.00.2600.0000") return kNoVerdict;
    if (message.TextPartCount < 1 || !message.TextParts) return kNoVerdict;
    const std::string_view body = Text(message.TextParts[0].Body);
    if (body != "See the attached file for details" && body != "Please see the attached file for details.")
        return kNoVerdict;
    return Kill(kSobigFVirusReasonId, reason, recipients);
}

int32_t CheckNetskyVirus(const TFilterDllMessage& message, const THeaderFieldGetter& fields, char* reason,
                         uint16_t* recipients) {
    // The record's numbers first, the texts after.
    if (message.Size < 20000 || message.Size > 40000) return kNoVerdict;
    if (!fields.XMailer.empty()) return kNoVerdict;
    if (message.TextPartCount != 1 || !message.TextParts) return kNoVerdict;
    if (message.AttachmentCount != 1 || !message.Attachments) return kNoVerdict;
    const TFilterDllTextPart& part = message.TextParts[0];
    if (part.BodyLength > 80) return kNoVerdict;
    if (!HasWormBoundary(fields.ContentType)) return kNoVerdict;

    std::string attachmentType;
    {
        const THeaderFieldGetter attachmentFields(Text(message.Attachments[0].Header), false);
        attachmentType = attachmentFields.GetField("Content-Type");
    }
    if (!StartsWith(attachmentType, "application/octet-stream") &&
        !StartsWith(attachmentType, "application/x-zip-compressed"))
        return kNoVerdict;
    if (!HasWormExtension(attachmentType)) return kNoVerdict;

    if (TrimText(Text(part.Body)).find("\r\n") != std::string_view::npos) return kNoVerdict;
    return Kill(kNetskyVirusReasonId, reason, recipients);
}

}  // namespace plugin
