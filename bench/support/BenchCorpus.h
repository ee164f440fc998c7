#pragma once
// A fixed corpus for the filter benchmarks: three messages (plain text, HTML,
// multipart up to 1 MB with an attachment) and a mix of filters of every kind
// that either never holds for them or holds at its first entry.
#include <cstdint>
#include <string>
#include <vector>

#include "filtering/GeneralFilterRecord.h"
#include "filtering/MessageRecord.h"

namespace bench {

enum class TMessageKind { Plain = 0, Html = 1, Multipart = 2 };
const char* MessageKindName(TMessageKind kind);

filtering::TMessageRecord MakeCorpusMessage(TMessageKind kind);
// The account address the messages are sent to (check 67 does not hold).
const std::string& CorpusAccount();

// `count` filters of all kinds, none holding for any corpus message; with
// earlyMatch the first one holds for every message.
std::vector<filtering::TGeneralFilterRecord> MakeFilterMix(int count, bool earlyMatch);
// "Filters.dat" of the program folder written anew with that mix; returns
// the filters' ids.
std::vector<int64_t> WriteFilterMix(int count, bool earlyMatch);

// A program folder of the benchmark's own under the temporary folder, made
// the current one the first time (no plug-in but one put into it).
const std::string& BenchProgramFolder();
// Replaces "Filters.dat" of the current program folder with these definitions.
std::vector<int64_t> WriteFiltersFile(const std::vector<filtering::TGeneralFilterRecord>& definitions);

}  // namespace bench
