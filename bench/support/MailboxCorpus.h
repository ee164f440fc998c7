#pragma once
// A realistic mailbox for the check and judging benchmarks, the same on
// every run: messages of 1 KB to 2 MB (about 50 KB on average), a third
// plain text, an eighth HTML, the rest multipart with attachments; headers
// with encoded words in UTF-8, ISO-8859-1, KOI8-R and GB2312 and Received
// chains of two to six hops; about one message in ten is spam that the
// filter mix below kills.
//
// And a realistic mix of filters: friends, senders, subject and text words
// and phrases, wildcards, header and Received filters, the fixed checks.
#include <cstdint>
#include <string>
#include <vector>

#include "filtering/GeneralFilterRecord.h"
#include "filtering/MessageRecord.h"

namespace bench {

// Message i (0-based) of the mailbox, CRLF line ends.
std::string MailboxMessage(int i);
// The address the mailbox is sent to.
const std::string& MailboxAccount();
// Writes messages [0, count) as files "<folder>/<i>.eml" unless they are
// there already; returns false when a file cannot be written.
bool WriteMailbox(const std::string& folder, int count);

// The record a check makes of a message (attachments named, not saved).
filtering::TMessageRecord MailboxRecord(const std::string& raw);

// Record i (0-based) as a check leaves it in an inbox: the record of
// message i % 10,000 with its own UIDL, download time, read flag and marks
// (every tenth a spam, every seventh a possible spam). The 10,000 records
// are made once and kept.
filtering::TMessageRecord MailboxStoredRecord(int i);

// `count` filters of a realistic mix (deterministic for the count).
std::vector<filtering::TGeneralFilterRecord> RealisticFilterMix(int count);

}  // namespace bench
