#include "filtering/FilterIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>

#include "filtering/FilterMessageContext.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/LowerCaseText.h"
#include "platform/TextCase.h"
#include "platform/Utf8.h"

namespace filtering {

namespace {

// The kinds whose literal is one of the values rather than a part of a text.
bool IsEqualsField(TGeneralFilterRecord::TLiteralField field) {
    using TField = TGeneralFilterRecord::TLiteralField;
    return field == TField::EqualsFromAddress || field == TField::EqualsFromDomain || field == TField::EqualsToAddress;
}

// Whether a lower-cased reading finds the literal wherever the lower-cased
// text holds it: true for the literals that are valid UTF-8 and their own
// lower case (a literal with capitals can occur only where lower-casing left
// some, in a text that is not valid UTF-8).
bool FoldedReadingFinds(const std::string& literal) {
    return platform::IsValidUtf8(literal) && platform::AnsiLowerCase(literal) == literal;
}

// Whether a message-text literal is looked for in the lower-cased texts: one
// the folded reading finds, without a byte-order mark (the lower case of a
// compressed text drops one that opens it, where the body's keeps it).
bool LowerCaseTextsFind(const std::string& literal) {
    return FoldedReadingFinds(literal) && literal.find("\xEF\xBB\xBF") == std::string::npos;
}

// Whether a plain text whose body holds the literal always holds it in its
// compressed text too (both as written, or both lower-cased): words (no
// separators) with single blanks between them.
bool CompressedTextHolds(const std::string& literal) {
    if (literal.empty() || literal.front() == ' ' || literal.back() == ' ' || literal.find("  ") != std::string::npos)
        return false;
    for (unsigned char c : literal)
        if (c != ' ' && kSeparatorBytes(c)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TLiteralScanner

// The room of an HTML body's words kept for the thread's next message, at most.
constexpr size_t kKeptWordsRoom = size_t{1} << 20;


// Lanes of a long text read side by side.
constexpr size_t kLanes = 8;

namespace {

std::atomic<bool> bytePermutesAllowed{true};

bool HasBytePermutes() { return ProcessorHasWidePasses(); }

// Bytes of each lane whose classes are made at a time, by the permutes.
constexpr size_t kAheadBlock = 64;

#if MAILKEEP_X86_TEXT

// The lanes' steps (as TLiteralScanner::ScanInLanes lays them out) with the
// classes of their bytes made ahead, 64 bytes of each lane at a time, by
// byte permutes over the class table into `ahead` (kLanes * kAheadBlock
// bytes): a step then reads one class it has and one entry of the table,
// instead of the byte, its class and the entry.
MAILKEEP_WIDE_TEXT void StepLanesByClasses(
    const int32_t* table, const uint8_t* classes, const uint8_t* bytes, size_t size, size_t share, size_t lead,
    uint8_t* reached, unsigned shift, uint8_t* ahead) {
    static_assert(kLanes == 8);
    // The classes of the bytes below 0x80 from the first two quarters of
    // the class table, the others from the last two.
    const __m512i low0 = _mm512_loadu_si512(classes), low1 = _mm512_loadu_si512(classes + 64);
    const __m512i high0 = _mm512_loadu_si512(classes + 128), high1 = _mm512_loadu_si512(classes + 192);
    constexpr size_t kBlock = kAheadBlock;
    size_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0;
    const size_t steps = share + lead;
    for (size_t done = 0; done < steps; done += kBlock) {
        const size_t count = std::min(kBlock, steps - done);
        // The bytes past the lane's end (in its last block) are not read.
        const __mmask64 present = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(count));
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const __m512i b = _mm512_maskz_loadu_epi8(present, bytes + lane * share + done);
            const __m512i low = _mm512_permutex2var_epi8(low0, b, low1);
            const __m512i high = _mm512_permutex2var_epi8(high0, b, high1);
            _mm512_storeu_si512(ahead + lane * kBlock, _mm512_mask_blend_epi8(_mm512_movepi8_mask(b), low, high));
        }
        auto step = [&](size_t& row, size_t lane, size_t k) {
            row = static_cast<uint32_t>(table[row + ahead[lane * kBlock + k]]);
            reached[row >> shift] = 1;
        };
        for (size_t k = 0; k < count; ++k) {
            step(r0, 0, k);
            step(r1, 1, k);
            step(r2, 2, k);
            step(r3, 3, k);
            step(r4, 4, k);
            step(r5, 5, k);
            step(r6, 6, k);
            step(r7, 7, k);
        }
    }
    // The last lane's rest.
    for (const uint8_t* b = bytes + kLanes * share + lead; b < bytes + size; ++b) {
        r7 = static_cast<uint32_t>(table[r7 + classes[*b]]);
        reached[r7 >> shift] = 1;
    }
}

// Calls onEnd(place) for each flag set in `flags` where `ends` has one too,
// and clears them all; `size` is a multiple of 64.
template <class TOnEnd>
MAILKEEP_WIDE_TEXT void TakeReachedEnds(uint8_t* flags, const uint8_t* ends, size_t size,
                                                                 const TOnEnd& onEnd) {
    for (size_t at = 0; at < size; at += 64) {
        uint64_t hit = _mm512_test_epi8_mask(_mm512_loadu_si512(flags + at), _mm512_loadu_si512(ends + at));
        _mm512_storeu_si512(flags + at, _mm512_setzero_si512());
        for (; hit != 0; hit &= hit - 1) onEnd(at + static_cast<size_t>(__builtin_ctzll(hit)));
    }
}

#endif

}  // namespace

void TLiteralScanner::AllowBytePermutes(bool allowed) { bytePermutesAllowed = allowed; }

bool TLiteralScanner::UsesBytePermutes() { return bytePermutesAllowed && HasBytePermutes(); }

int TLiteralScanner::Add(std::string_view literal) {
    auto [slot, added] = literals_.try_emplace(std::string(literal), static_cast<int>(literals_.size()));
    if (!added) return slot->second;
    longest_ = std::max(longest_, literal.size());
    if (building_.empty()) building_.emplace_back();  // the root
    int32_t node = 0;
    for (unsigned char byte : literal) {
        auto& edges = building_[static_cast<size_t>(node)];
        auto edge = std::find_if(edges.begin(), edges.end(), [byte](const TEdge& e) { return e.byte == byte; });
        if (edge != edges.end()) {
            node = edge->target;
            continue;
        }
        const auto next = static_cast<int32_t>(building_.size());
        edges.push_back({byte, next});
        building_.emplace_back();
        node = next;
    }
    nodes_.resize(building_.size());
    nodes_[static_cast<size_t>(node)].output = slot->second;
    return slot->second;
}

void TLiteralScanner::Build() {
    if (building_.empty()) building_.emplace_back();
    nodes_.resize(building_.size());
    edges_.clear();
    for (size_t n = 0; n < building_.size(); ++n) {
        auto& edges = building_[n];
        std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.byte < b.byte; });
        nodes_[n].firstEdge = static_cast<uint32_t>(edges_.size());
        nodes_[n].edgeCount = static_cast<uint32_t>(edges.size());
        edges_.insert(edges_.end(), edges.begin(), edges.end());
    }
    std::fill(std::begin(root_), std::end(root_), 0);
    std::deque<int32_t> queue;
    for (const TEdge& edge : building_[0]) {
        root_[edge.byte] = edge.target;
        nodes_[static_cast<size_t>(edge.target)].fail = 0;
        queue.push_back(edge.target);
    }
    // Breadth first: a node's failure link is known before its children's.
    while (!queue.empty()) {
        const int32_t node = queue.front();
        queue.pop_front();
        for (const TEdge& edge : building_[static_cast<size_t>(node)]) {
            TNode& child = nodes_[static_cast<size_t>(edge.target)];
            child.fail = Step(nodes_[static_cast<size_t>(node)].fail, edge.byte);
            const TNode& fail = nodes_[static_cast<size_t>(child.fail)];
            child.nextOutput = fail.output >= 0 ? child.fail : fail.nextOutput;
            queue.push_back(edge.target);
        }
    }
    MakeTable();
    building_.clear();
    building_.shrink_to_fit();
}

void TLiteralScanner::MakeTable() {
    table_.clear();
    std::fill(std::begin(classes_), std::end(classes_), 0);
    bool used[256] = {};
    int classCount = 1;
    for (const TEdge& edge : edges_)
        if (!used[edge.byte]) {
            used[edge.byte] = true;
            ++classCount;
        }
    // Large automata (tens of thousands of literals, or literals of every
    // byte value) keep the edge lists alone.
    constexpr size_t kMostEntries = size_t{1} << 21;
    if (classCount > 255 || nodes_.size() * static_cast<size_t>(classCount) > kMostEntries) return;
    classCount = 1;
    for (int b = 0; b < 256; ++b)
        if (used[b]) classes_[b] = static_cast<uint8_t>(classCount++);
    uint8_t byteOfClass[256] = {};
    for (int b = 0; b < 256; ++b) byteOfClass[classes_[b]] = static_cast<uint8_t>(b);
    // An entry is the next node's row (its number times the width).
    const auto width = static_cast<size_t>(classCount);
    table_.resize(kClassWords + nodes_.size() * width);
    std::memcpy(table_.data(), classes_, sizeof classes_);
    int32_t* const rows = table_.data() + kClassWords;
    for (size_t n = 0; n < nodes_.size(); ++n) {
        rows[n * width] = 0;  // a byte of no literal leads back to the root
        for (size_t k = 1; k < width; ++k)
            rows[n * width + k] = static_cast<int32_t>(static_cast<size_t>(Step(static_cast<int32_t>(n), byteOfClass[k])) * width);
    }
    ends_.assign(nodes_.size(), 0);
    endNodes_.clear();
    for (size_t n = 0; n < nodes_.size(); ++n)
        if (nodes_[n].output >= 0 || nodes_[n].nextOutput >= 0) {
            ends_[n] = 1;
            endNodes_.push_back(static_cast<int32_t>(n));
        }
    classCount_ = classCount;
    // The rows are the width apart, and the width at least 2^shift: a row
    // shifted right by it is the node's own place in the reached flags.
    reachShift_ = 0;
    while ((width >> (reachShift_ + 1)) != 0) ++reachShift_;
    const size_t flags = (((nodes_.size() - 1) * width) >> reachShift_) + 1;
    endFlags_.assign((flags + 63) / 64 * 64, 0);
    flagNodes_.assign(endFlags_.size(), 0);
    for (int32_t n : endNodes_) {
        const size_t flag = (static_cast<size_t>(n) * width) >> reachShift_;
        endFlags_[flag] = 0xFF;
        flagNodes_[flag] = n;
    }
    rowReciprocal_ = ((uint64_t{1} << 32) + width - 1) / width;
    static std::atomic<uint64_t> scanners{0};
    id_ = ++scanners;
}

int32_t TLiteralScanner::Step(int32_t node, uint8_t byte) const {
    while (node != 0) {
        const TNode& n = nodes_[static_cast<size_t>(node)];
        const TEdge* first = edges_.data() + n.firstEdge;
        const TEdge* last = first + n.edgeCount;
        if (n.edgeCount <= 8) {
            for (const TEdge* e = first; e != last; ++e)
                if (e->byte == byte) return e->target;
        } else {
            const TEdge* e = std::lower_bound(first, last, byte, [](const TEdge& a, uint8_t b) { return a.byte < b; });
            if (e != last && e->byte == byte) return e->target;
        }
        node = n.fail;
    }
    return root_[byte];
}

// Feeds the bytes of the text as read to feed(byte).
template <bool Fold, class TFeed>
void TLiteralScanner::Read(std::string_view text, TFeed& feed) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    while (p < end) {
        const uint8_t c = *p;
        if (c < 0x80) {
            ++p;
            feed(Fold ? filtering::AsciiLowerByte(c) : c);
            continue;
        }
        char32_t cp = 0;
        const size_t length = Fold ? filtering::Utf8Sequence(p, end, cp) : 0;
        if (length == 0) {
            feed(c);
            ++p;
            continue;
        }
        if (const std::string* lower = filtering::LowerCaseOf(cp, p, length)) {
            for (char b : *lower) feed(static_cast<uint8_t>(b));
        } else {
            for (size_t k = 0; k < length; ++k) feed(p[k]);
        }
        p += length;
    }
}

template <class TFeed>
void TLiteralScanner::ReadAs(std::string_view text, TReading reading, TFeed& feed) const {
    if (reading == TReading::LowerCase)
        Read<true>(text, feed);
    else
        Read<false>(text, feed);
}

void TLiteralScanner::Scan(std::string_view text, uint8_t* found, TReading reading) const {
    if (literals_.empty()) return;
    if (!table_.empty()) {
        const int32_t* table = table_.data() + kClassWords;
        const uint8_t* classes = classes_;
        const uint8_t* ends = ends_.data();
        int32_t row = 0;
        if (reading == TReading::AsWritten) {
            // A text of a few hundred bytes is read in lanes too: one step
            // after another, each waits for the table read before it.
            if (text.size() >= kLanes * (longest_ + 8)) {
                ScanInLanes(text, found);
                return;
            }
            for (unsigned char byte : text) {
                row = table[row + classes[byte]];
                const int32_t node = NodeOfRow(row);
                if (ends[node]) Mark(node, found);
            }
            return;
        }
        auto feed = [&](uint8_t byte) {
            row = table[row + classes[byte]];
            const int32_t node = NodeOfRow(row);
            if (ends[node]) Mark(node, found);
        };
        ReadAs(text, reading, feed);
        return;
    }
    int32_t node = 0;
    auto feed = [&](uint8_t byte) {
        node = Step(node, byte);
        Mark(node, found);
    };
    ReadAs(text, reading, feed);
}

void TLiteralScanner::ScanInLanes(std::string_view text, uint8_t* found) const {
    static_assert(kLanes == 8);
    // Lane k reads from k shares on (a share is the text less the longest
    // literal's length but one, divided by the lanes) for a share and that
    // length but one, the last to the text's end: every literal in the text
    // begins in one lane's share and ends within the lane.
    //
    // Every step notes the node it reaches, without a branch: in a text of
    // common words, the literals that are words themselves end a step every
    // few bytes, and a test per step would be mispredicted each time. The
    // literals of the nodes reached are marked once, after the text.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t lead = longest_ > 0 ? longest_ - 1 : 0;
    const size_t share = (text.size() - lead) / kLanes;
    const int32_t* const table = table_.data() + kClassWords;
#if MAILKEEP_X86_TEXT
    if (UsesBytePermutes()) {
        // Those steps note a node at its row shifted right: the flags lie
        // close together, so their stores stay in a few cache lines. The
        // classes made ahead follow them.
        uint8_t* const flags = ReachedRows(true);
        StepLanesByClasses(table, classes_, bytes, text.size(), share, lead, flags, reachShift_,
                           flags + endFlags_.size());
        TakeReachedEnds(flags, endFlags_.data(), endFlags_.size(),
                        [&](size_t flag) { Mark(flagNodes_[flag], found); });
        return;
    }
#endif
    // The classes lie just before the rows: the loop reaches both through
    // one register.
    const auto* const bases = reinterpret_cast<const uint8_t*>(table);
    auto step = [bases](size_t row, uint8_t byte) -> size_t {
        const size_t cls = bases[static_cast<ptrdiff_t>(byte) - static_cast<ptrdiff_t>(sizeof classes_)];
        return static_cast<uint32_t>(*reinterpret_cast<const int32_t*>(bases + (row + cls) * sizeof(int32_t)));
    };
    uint8_t* const reached = ReachedRows(false);
    // All side by side for a share and the lead; the last lane's rest after.
    // The lanes are read from three places a step, each with the share (or
    // twice it) added, and the rows are kept at full width: the loop then
    // needs no more registers than the processor has.
    size_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0;
    const size_t steps = share + lead;
    const uint8_t* p = bytes;              // lanes 0, 1, 2
    const uint8_t* q = bytes + 3 * share;  // lanes 3, 4, 5
    const uint8_t* u = bytes + 6 * share;  // lanes 6, 7
    const uint8_t* const stop = p + steps;
    const size_t s = share;
    // Two steps a turn of the loop.
    auto steps8 = [&](size_t k) {
        r0 = step(r0, p[k]);
        r1 = step(r1, p[s + k]);
        r2 = step(r2, p[2 * s + k]);
        r3 = step(r3, q[k]);
        r4 = step(r4, q[s + k]);
        r5 = step(r5, q[2 * s + k]);
        r6 = step(r6, u[k]);
        r7 = step(r7, u[s + k]);
        reached[r0] = 1;
        reached[r1] = 1;
        reached[r2] = 1;
        reached[r3] = 1;
        reached[r4] = 1;
        reached[r5] = 1;
        reached[r6] = 1;
        reached[r7] = 1;
    };
    for (; stop - p >= 2; p += 2, q += 2, u += 2) {
        steps8(0);
        steps8(1);
    }
    if (p != stop) {
        steps8(0);
        ++p, ++q, ++u;
    }
    for (const uint8_t* b = u + s; b < bytes + text.size(); ++b) {
        r7 = step(r7, *b);
        reached[r7] = 1;
    }
    const auto width = static_cast<size_t>(classCount_);
    for (int32_t n : endNodes_) {
        uint8_t& row = reached[static_cast<size_t>(n) * width];
        if (!row) continue;
        Mark(n, found);
        row = 0;
    }
}

uint8_t* TLiteralScanner::ReachedRows(bool shifted) const {
    // Every row a scan reaches is set, without a test; only the rows of the
    // nodes where literals end are read, and cleared again, after the
    // scan (the shifted flags are all cleared). So each scanner has rows of
    // its own (per thread): the last scanners' are kept, and one made again
    // starts cleared.
    struct TRows {
        uint64_t scanner = 0;
        std::vector<uint8_t> rows;
    };
    thread_local std::array<TRows, 16> kept;
    thread_local size_t next = 0;
    // A scanner's two kinds of flags are kept apart.
    const uint64_t key = id_ << 1 | static_cast<uint64_t>(shifted);
    for (TRows& rows : kept)
        if (rows.scanner == key) return rows.rows.data();
    TRows& rows = kept[next++ % kept.size()];
    rows.scanner = key;
    // The shifted flags are followed by the room for the classes made
    // ahead: a read of those never waits for a flag's store, as one from a
    // place 4 KiB (or a multiple) away from that store would, until the
    // flags are more than 3.5 KiB.
    rows.rows.assign(shifted ? endFlags_.size() + kLanes * kAheadBlock : table_.size() - kClassWords, 0);
    return rows.rows.data();
}

void TLiteralScanner::Mark(int32_t node, uint8_t* found) const {
    const TNode& here = nodes_[static_cast<size_t>(node)];
    // Every literal down the chain is marked the first time the chain is
    // reached, so a marked literal ends the walk.
    for (int32_t out = here.output >= 0 ? node : here.nextOutput; out >= 0;) {
        const TNode& o = nodes_[static_cast<size_t>(out)];
        if (found[o.output]) break;
        found[o.output] = 1;
        out = o.nextOutput;
    }
}

// ---------------------------------------------------------------------------
// TFilterCandidates

int TFilterCandidates::SlotFor(TField field, bool caseSensitive, bool addressPart, const std::string& name) {
    std::string key{static_cast<char>(field), static_cast<char>(caseSensitive), static_cast<char>(addressPart)};
    key += name;
    auto [slot, added] = slotIds_.try_emplace(key, static_cast<int>(slots_.size()));
    if (added) {
        auto made = std::make_unique<TSlot>();
        made->Field = field;
        made->CaseSensitive = caseSensitive;
        made->AddressPart = addressPart;
        made->Name = name;
        slots_.push_back(std::move(made));
    }
    return slot->second;
}

void TFilterCandidates::Add(const TGeneralFilterRecord& definition, const TPreparedPattern* pattern) {
    std::string literal;
    std::vector<std::string> others;
    const TField field = definition.RequiredLiteral(pattern, literal, &others);
    TEntry entry;
    if (field != TField::Always) {
        const bool equals = IsEqualsField(field);
        const bool header = field == TField::HeaderField;
        entry.Slot = SlotFor(field, !equals && definition.IsCaseSensitive(),
                             header && (definition.Options & foAddressPartOnly) != 0,
                             header ? definition.ConditionText2 : std::string());
        TSlot& slot = *slots_[static_cast<size_t>(entry.Slot)];
        // A sender filter looks at the headers of its look-in mask only.
        if (field == TField::SenderUser || field == TField::SenderDomain)
            slot.HeaderMask |= static_cast<uint32_t>(definition.ConditionExtInfo) &
                               ((1u << TFilterMessageContext::AddressHeaderCount) - 1);
        if (equals) {
            entry.Literal = slot.Values.try_emplace(literal, static_cast<int>(slot.Values.size())).first->second;
        } else if (field == TField::MessageText && !slot.CaseSensitive && !LowerCaseTextsFind(literal)) {
            entry.Slot = -1;
        } else {
            auto add = [&slot, field](const std::string& text) {
                const int n = slot.Scanner.Add(text);
                if (field == TField::MessageText) AddRuns(slot, n, text);
                if (field == TField::MessageText && !CompressedTextHolds(text)) {
                    const int loose = slot.Loose.Add(text);
                    if (loose == static_cast<int>(slot.LooseIds.size())) slot.LooseIds.push_back(n);
                }
                return n;
            };
            entry.Literal = add(literal);
            for (const std::string& other : others)
                if (field != TField::MessageText || slot.CaseSensitive || LowerCaseTextsFind(other))
                    entry.AlsoLiterals.push_back(add(other));
        }
    }
    entries_.push_back(std::move(entry));
}

void TFilterCandidates::AddRuns(TSlot& slot, int literal, const std::string& text) {
    const auto n = static_cast<size_t>(literal);
    if (n < slot.RunsOf.size()) return;  // the same literal again
    slot.RunsOf.resize(n + 1);
    if (std::none_of(text.begin(), text.end(), [](char c) { return kSeparatorBytes(c); }))
        return;
    std::vector<int> runs;
    for (size_t at = 0; at < text.size();) {
        if (kSeparatorBytes(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !kSeparatorBytes(text[end])) ++end;
        runs.push_back(slot.Scanner.Add(std::string_view(text).substr(at, end - at)));
        at = end;
    }
    // Separators alone: only the words themselves show it.
    if (runs.empty()) slot.BodiesAsWords = true;
    slot.RunsOf.resize(std::max(slot.RunsOf.size(), static_cast<size_t>(slot.Scanner.Count())));
    slot.RunsOf[n] = std::move(runs);
}

void TFilterCandidates::Build() {
    const size_t words = (entries_.size() + 63) / 64;
    for (auto& slot : slots_) {
        slot->Scanner.Build();
        slot->Loose.Build();
        slot->Definitions.assign(words, 0);
        slot->ByLiteral.assign(IsEqualsField(slot->Field) ? slot->Values.size()
                                                          : static_cast<size_t>(slot->Scanner.Count()),
                               {});
    }
    for (size_t n = 0; n < entries_.size(); ++n) {
        const TEntry& entry = entries_[n];
        if (entry.Slot < 0) continue;
        TSlot& slot = *slots_[static_cast<size_t>(entry.Slot)];
        slot.Definitions[n / 64] |= uint64_t{1} << (n % 64);
        slot.ByLiteral[static_cast<size_t>(entry.Literal)].push_back(static_cast<int32_t>(n));
    }
}

TFilterCandidates::TMessage::TMessage(const TFilterCandidates& index, TFilterMessageContext& context)
    : index_(index),
      context_(context),
      maybe_((index.entries_.size() + 63) / 64, ~uint64_t{0}),
      scanned_(index.slots_.size(), 0),
      found_(index.slots_.size()) {}

int TFilterCandidates::TMessage::Next(int n) {
    const int count = index_.Count();
    while (n < count) {
        // The next definition not ruled out.
        size_t word = static_cast<size_t>(n) / 64;
        uint64_t bits = maybe_[word] & (~uint64_t{0} << (n % 64));
        while (bits == 0) {
            if (++word == maybe_.size()) return count;
            bits = maybe_[word];
        }
        n = static_cast<int>(word * 64) + __builtin_ctzll(bits);
        if (n >= count) return count;
        const int32_t slot = index_.entries_[static_cast<size_t>(n)].Slot;
        if (slot < 0 || scanned_[static_cast<size_t>(slot)]) return n;
        Narrow(slot, n);  // then look at n again
    }
    return count;
}

void TFilterCandidates::TMessage::Narrow(int slotNumber, int from) {
    const auto s = static_cast<size_t>(slotNumber);
    try {
        ScanSlot(slotNumber);
    } catch (const std::exception&) {
        // A text that cannot be made (a body too large for memory) proves
        // nothing: every definition filed under it is matched itself.
        scanned_[s] = 2;
        return;
    }
    scanned_[s] = 1;
    const TSlot& slot = *index_.slots_[s];
    const std::vector<uint8_t>& found = found_[s];
    for (size_t w = static_cast<size_t>(from) / 64; w < maybe_.size(); ++w) maybe_[w] &= ~slot.Definitions[w];
    // Most literals are not in the text: eight flags at a time are passed
    // over while none of them is set.
    auto noneOfEight = [&found](size_t at) {
        uint64_t eight = 0;
        std::memcpy(&eight, found.data() + at, sizeof eight);
        return eight == 0;
    };
    for (size_t literal = 0; literal < found.size(); ++literal) {
        while (literal + 8 <= found.size() && noneOfEight(literal)) literal += 8;
        if (literal == found.size()) break;
        if (!found[literal]) continue;
        for (int32_t n : slot.ByLiteral[literal]) {
            if (n < from) continue;
            const TEntry& entry = index_.entries_[static_cast<size_t>(n)];
            bool all = true;
            for (int32_t also : entry.AlsoLiterals) all = all && found[static_cast<size_t>(also)];
            if (all) maybe_[static_cast<size_t>(n) / 64] |= uint64_t{1} << (n % 64);
        }
    }
}

void TFilterCandidates::TMessage::ScanSlot(int n) {
    const TSlot& slot = *index_.slots_[static_cast<size_t>(n)];
    std::vector<uint8_t>& found = found_[static_cast<size_t>(n)];
    TFilterMessageContext& c = context_;
    const bool cs = slot.CaseSensitive;
    auto scan = [&](const std::string& text) { slot.Scanner.Scan(text, found.data()); };
    auto look = [&](const TStringList& values) {
        for (const std::string& value : values) {
            auto it = slot.Values.find(value);
            if (it != slot.Values.end()) found[static_cast<size_t>(it->second)] = 1;
        }
    };
    found.assign(IsEqualsField(slot.Field) ? slot.Values.size() : static_cast<size_t>(slot.Scanner.Count()), 0);
    switch (slot.Field) {
        case TField::Subject:
            scan(cs ? c.Subject : c.SubjectLower);
            break;
        case TField::MessageText: {
            // What a body holds of a literal of words and single blanks, the
            // words of the body (separated by single blanks) hold too. So
            // each part is read as its compressed text (made once per
            // message, and handed to the plug-in too), which for a plain
            // part are its words, and an HTML part as the words of its body
            // as well; a body is read itself only for the other literals.
            // (A word test of words in a row has those words as its
            // literal: where it holds, they stand in the body's words.)
            // Those words need not be made: a literal without blanks or
            // punctuation lies within one word, so the body holds it
            // wherever its words do, and a literal with them is in the words
            // only where each of its own words is (a superset is enough
            // here). So the body is read itself, as written or as its lower
            // case (made once, for the matching and the plug-in too).
            using TReading = TLiteralScanner::TReading;
            const bool loose = slot.Loose.Count() > 0;
            if (loose) looseFound_.assign(static_cast<size_t>(slot.Loose.Count()), 0);
            for (int part = 0; part < c.PartCount; ++part) {
                const bool compressed = c.PartVariant(part) == 2;
                const bool html = compressed && c.PartIsHtml(part);
                const std::string& body = c.Message.textParts[static_cast<size_t>(part)].body;
                if (compressed && (!html || slot.BodiesAsWords))
                    slot.Scanner.Scan(cs ? c.ConvertedText(part) : c.ConvertedTextLower(part), found.data());
                if (compressed && !html) {
                    // The compressed text is the words already.
                } else if (!slot.BodiesAsWords) {
                    // Whatever literal lies within a word of the body,
                    // the body itself holds; one with separators needs its
                    // words, each of them within a word, all in the part.
                    // Of an HTML body only what its compressed text does
                    // not show is read: its tags and references.
                    inPart_.assign(found.size(), 0);
                    if (html) {
                        slot.Scanner.Scan(cs ? c.ConvertedText(part) : c.ConvertedTextLower(part), inPart_.data());
                        slot.Scanner.Scan(cs ? c.HtmlMarkup(part) : c.HtmlMarkupLower(part), inPart_.data());
                    } else {
                        slot.Scanner.Scan(cs ? std::string_view(body) : c.BodyLower(part), inPart_.data());
                    }
                    for (size_t k = 0; k < found.size(); ++k) found[k] |= inPart_[k];
                    for (size_t k = 0; k < slot.RunsOf.size(); ++k) {
                        const std::vector<int>& runs = slot.RunsOf[k];
                        if (runs.empty() || found[k]) continue;
                        bool all = true;
                        for (int run : runs) all = all && inPart_[static_cast<size_t>(run)];
                        if (all) found[k] = 1;
                    }
                } else {
                    // Only the reading this slot looks at is made.
                    // An HTML body's words, while they are read; the room is
                    // kept for the thread's next message, up to a size.
                    thread_local std::string words;
                    c.BodyWords(part, cs ? &words : nullptr, cs ? nullptr : &words);
                    slot.Scanner.Scan(words, found.data());
                    if (words.capacity() > kKeptWordsRoom) std::string().swap(words);
                }
                if (!loose) continue;
                const bool lowered = !cs && c.HasBodyLower(part);
                slot.Loose.Scan(lowered ? c.BodyLower(part) : body,
                                looseFound_.data(), !cs && !lowered ? TReading::LowerCase : TReading::AsWritten);
            }
            for (size_t k = 0; loose && k < slot.LooseIds.size(); ++k)
                if (looseFound_[k]) found[static_cast<size_t>(slot.LooseIds[k])] = 1;
            break;
        }
        case TField::SenderUser:
        case TField::SenderDomain: {
            // The headers of the slot's filters' look-in masks: no other
            // is parsed for them.
            const bool users = slot.Field == TField::SenderUser;
            for (int k = 0; k < TFilterMessageContext::AddressHeaderCount; ++k) {
                if ((slot.HeaderMask & (1u << k)) == 0) continue;
                const auto& header = c.HeaderAddresses(k);
                const TStringList& list = users ? (cs ? header.Users : header.UsersLower)
                                                : (cs ? header.Domains : header.DomainsLower);
                for (const std::string& text : list) scan(text);
            }
            break;
        }
        case TField::HeaderField: {
            const auto& field = c.HeaderFieldText(slot.Name, slot.AddressPart);
            scan(cs ? field.Value : field.Lower);
            break;
        }
        case TField::EqualsFromAddress:
            look(c.FromAddresses());
            break;
        case TField::EqualsFromDomain:
            look(c.HeaderAddresses(TFilterMessageContext::FromHeader).DomainsLower);
            break;
        case TField::EqualsToAddress:
            look(c.ToAddresses());
            break;
        case TField::Always:
            break;
    }
}

}  // namespace filtering
