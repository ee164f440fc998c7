#pragma once
// Complaint and error-message templates: small text files in
// "Data/Complaints/" describing one mail the program sends about a spam:
//
//   Version=1.0
//   Description=<name shown to the user>
//   Subject=<subject>
//   From=<sender line, may hold placeholders; empty: the account's own>
//   Cc=<carbon-copy recipients>
//   AppendSubject=y|n
//   IncludeHeaders=y|n
//   IncludeMessage=y|n
//   <empty line>
//   <message text, may hold placeholders>
//
// Lines end with CR LF when written; CR LF, CR or LF end a line when read.
// Placeholders (exact, case-sensitive): %DATETIME%, %POP3%, %EMAIL%,
// %EMAILUSERNAME%, %EMAILDOMAINNAME%, %REALNAME%. Their values come from the
// account the mail is sent for, passed in as plain texts.
#include <cstdint>
#include <string>
#include <vector>

namespace records {

struct TComplaintsFileInfo {
    std::string FileName;  // full path
    std::string Description;
};

class TComplaintsFile {
public:
    TComplaintsFile() = default;
    explicit TComplaintsFile(std::string fileName) : FileName(std::move(fileName)) {}

    // Empties the texts and clears the flags; FileName stays.
    void Clear();
    // Reads FileName. A missing file (or no FileName) leaves the object as it
    // was and returns false.
    bool LoadFromFile();
    // Writes the template, replacing the file atomically. Without a FileName
    // a new file is made in the templates folder, named after the
    // description (see MakeFileName). Loading the file gives back the same
    // texts (line ends of the message text as CR LF). False when nothing
    // could be written.
    [[nodiscard]] bool SaveToFile();
    // Only the description of FileName (its header's last "Description="
    // line, the one LoadFromFile keeps); "" when there is none.
    std::string ReadDescription() const;

    // Subject, with " (<spam subject>)" appended when AppendSubject is set;
    // control characters become blanks, so it stays one header line.
    std::string GetSubject(const std::string& spamSubject) const;
    // From with its placeholders filled; when From is empty, the account's
    // "display name" <address>, or the address alone without a name.
    std::string GetFrom(const std::string& pop3Server, const std::string& emailAddress,
                        const std::string& displayName) const;
    // The message text with its placeholders filled, followed (after an empty
    // line each) by the spam's header and its text when asked to include them.
    std::string GetMessageText(const std::string& spamHeader, const std::string& spamText,
                               const std::string& pop3Server, const std::string& emailAddress,
                               const std::string& displayName) const;
    // Replaces the placeholders in one walk over the text; inserted values are
    // not searched again, and a "%" that starts no placeholder stays.
    static std::string ExpandPlaceholders(const std::string& text, const std::string& pop3Server,
                                          const std::string& emailAddress, const std::string& displayName);
    // The file name a new template with that description gets (without the
    // folder and before a number is added): "/", "\", control characters and
    // a leading "." become "_", an empty description "_", and a long one is
    // cut to fit a file name.
    static std::string MakeFileName(const std::string& description);

    std::string FileName;
    std::string Description;
    std::string Subject;
    std::string From;
    std::string Cc;
    bool AppendSubject = false;
    bool IncludeHeaders = false;
    bool IncludeMessage = false;
    std::string MessageText;  // lines joined with CR LF
};

// The templates in the templates folder ("*.txt"), sorted by file name.
std::vector<TComplaintsFileInfo> GetComplaintsFileInfos();

// The Internet message date of a moment in local time:
// "Mon, 14 Dec 2026 07:12:00 +0100".
std::string FormatInternetDate(int64_t unixSeconds);

}  // namespace records
