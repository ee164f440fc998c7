#pragma once
// Decoding of mail header text: encoded words, dates and the priority.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace platform {

class THeaderList;

// One header value with its encoded words (=?charset?B/Q?...?=) decoded to
// UTF-8; undeclared 8-bit text is read as UTF-8, else as Windows Latin.
// Control characters other than tab, decoded or not, become blanks, so a
// decoded CR/LF can never start a header line of its own and a decoded NUL
// cannot cut the text.
std::string DecodeHeaderWords(const std::string& value);

// A whole header (lines separated by CRLF or LF) decoded field by field: each
// field (a line with its continuation lines) is decoded on its own with
// DecodeHeaderWords, its name kept as it stood. A field that holds no encoded
// word and only ASCII keeps its lines as they were (folding included); one
// that needs decoding becomes a single unfolded line, so an encoded word
// split over two lines decodes as one. Lines are joined with CRLF, none after
// the last.
std::string DecodeHeaderText(const std::string& header);

// An RFC 822 date ("Tue, 1 Jan 2002 10:00:00 +0100", also the older and
// sloppier forms mail carries) as local date-time. False (and local
// unchanged) when the text is no date.
bool ParseMailDate(const std::string& text, TDateTime& local);
// The form nearly every date in mail has, read without the MIME library:
// "[Day, ]D Mon YYYY HH:MM:SS +HHMM" (names as written here, blanks and tabs
// between the parts, a year from 1970, a valid day and time). False for
// anything else, which ParseMailDate leaves to the library; where it is true,
// the library reads the same time.
bool ParseCommonMailDate(std::string_view text, int64_t& unixSeconds);
// ParseMailDate by the MIME library alone.
bool ParseMailDateByLibrary(const std::string& text, TDateTime& local);

// The message's priority from its header, 0 highest, 1 high, 2 normal, 3 low,
// 4 lowest. The first of these fields that says something decides:
//   X-Priority   a leading number 1-5 gives 0-4 ("1 (Highest)" is 0); without
//                a number, the words below;
//   Importance, X-MSMail-Priority, Priority
//                by their first word: "highest" 0, "high" or "urgent" 1,
//                "normal" 2, "low" or "non-urgent" 3, "lowest" 4 (ignoring case).
// A field that says nothing of use (a number out of range, another word) is
// passed over; without any, the priority is normal (2).
int HeaderPriority(const THeaderList& header);

}  // namespace platform
