#pragma once
// Reads fields of a message header the way a mail header list does: one
// field per line, "Name: value" (blanks and control characters around the
// name allowed, "Name : value" being an old form), names compared without
// regard to case, continuation lines (starting with a blank or a tab)
// unfolded into the value.
#include <string>
#include <string_view>

namespace plugin {

class THeaderFieldGetter {
public:
    // Keeps the header text; with readCommonFields it also reads
    // "Content-Type", "Subject" and "X-Mailer" into the members below.
    THeaderFieldGetter(std::string_view headerText, bool readCommonFields);
    THeaderFieldGetter(const THeaderFieldGetter&) = delete;
    THeaderFieldGetter& operator=(const THeaderFieldGetter&) = delete;

    // The field's value as the program's header list reads it: every field
    // of the name, each unfolded (its non-empty pieces joined by one blank)
    // and trimmed, joined by CR LF, empty ones too; the empty text when the
    // field is absent.
    std::string GetField(std::string_view name) const;

    std::string ContentType;
    std::string Subject;
    std::string XMailer;

private:
    // The header lines: our own copy of the header text, its lines (ended by
    // CR LF, CR or LF) read in place.
    std::string HeaderList;
};

// The text without leading and trailing blanks and control characters.
std::string_view TrimText(std::string_view text);

}  // namespace plugin
