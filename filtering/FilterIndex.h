#pragma once
// Which filters can hold for a message, found without matching every one.
//
// Each definition that needs a literal in one of the texts it compares
// (TGeneralFilterRecord::RequiredLiteral) is filed under that text; one scan
// of each text for all literals filed under it tells which of those
// definitions are worth matching. A definition that needs no literal is
// always worth matching. The scans are made the first time the walk in
// filter order reaches a definition of their text, so a message decided
// early scans little; the definitions a scan rules out are then passed over
// without being looked at.
//
// The message texts are read as their words (a part's compressed text, and
// for an HTML part the words of its body too), which hold whatever a body
// holds of a literal of words and single blanks; the bodies themselves are
// read only for the other literals.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filtering/GeneralFilterRecord.h"

namespace filtering {

class TFilterMessageContext;

// Many literals looked for in one pass over a text (a keyword automaton with
// failure links).
class TLiteralScanner {
public:
    // How the text is read.
    enum class TReading : uint8_t {
        AsWritten,
        // Lower-cased character by character while it is read: ASCII letters
        // directly, other valid UTF-8 characters as platform::AnsiLowerCase
        // maps them. Where AnsiLowerCase(text) holds a literal that is valid
        // UTF-8 and its own lower case, this reading holds it too (a text
        // that is not valid UTF-8 as a whole may show more).
        LowerCase,
    };

    // The literal's number; the same literal twice gets the same number.
    int Add(std::string_view literal);
    int Count() const { return static_cast<int>(literals_.size()); }
    // Makes the automaton; Scan needs it, Add is not allowed after it.
    void Build();
    // Sets found[n] for every literal n that occurs in the text; found has
    // Count() elements.
    void Scan(std::string_view text, uint8_t* found, TReading reading = TReading::AsWritten) const;

    // Whether long texts have the classes of their bytes made ahead, 64 at
    // a time, by the processor's byte permutes (where it has them); the
    // tests turn that off to check the plain reading too. Both find the
    // same.
    static void AllowBytePermutes(bool allowed);
    static bool UsesBytePermutes();

private:
    template <bool Fold, class TFeed>
    static void Read(std::string_view text, TFeed& feed);
    template <class TFeed>
    void ReadAs(std::string_view text, TReading reading, TFeed& feed) const;
    struct TNode {
        int32_t fail = 0;
        int32_t output = -1;      // the literal that ends here
        int32_t nextOutput = -1;  // the nearest node down the failure chain with a literal
        uint32_t firstEdge = 0, edgeCount = 0;
    };
    struct TEdge {
        uint8_t byte;
        int32_t target;
    };
    int32_t Step(int32_t node, uint8_t byte) const;
    // Marks the literals that end at the node (its own and down its chain).
    void Mark(int32_t node, uint8_t* found) const;
    void MakeTable();

    // Reads a long text as written in lanes that overlap by a literal's
    // length, side by side, so that the steps of one lane do not wait for
    // the table reads of another; the literals are marked after the text.
    void ScanInLanes(std::string_view text, uint8_t* found) const;
    // Per row of the table: set where a lane scan reached it (the thread's
    // own, for this scanner); or, shifted, per node at its row shifted right
    // by reachShift_ (the rows are the width apart, the width at least
    // 2^reachShift_), as many as endFlags_ has.
    uint8_t* ReachedRows(bool shifted) const;
    unsigned reachShift_ = 0;
    // Per shifted flag: 0xFF where it is a node's where literals end, and
    // that node.
    std::vector<uint8_t> endFlags_;
    std::vector<int32_t> flagNodes_;
    uint64_t id_ = 0;  // the scanner's own number, once its table is made

    std::unordered_map<std::string, int> literals_;
    size_t longest_ = 0;  // the longest literal's length
    std::vector<TNode> nodes_;
    std::vector<TEdge> edges_;  // each node's edges, sorted by byte
    int32_t root_[256] = {};
    // The automaton as a table (when it is not too large): the classes of
    // the 256 bytes (as bytes, in the first kClassWords entries), then per
    // node the row of the next node for every class of byte (the bytes of no
    // literal share one class); a row counts from the first node's.
    static constexpr size_t kClassWords = 256 / sizeof(int32_t);
    std::vector<int32_t> table_;
    // Per node: 1 where literals end (its own or down its chain); and
    // those nodes.
    std::vector<uint8_t> ends_;
    std::vector<int32_t> endNodes_;
    uint8_t classes_[256] = {};
    int classCount_ = 1;
    // The node of a row (its number times the width), without a division:
    // rows are below 2^32, so the rounded-up reciprocal is exact for them.
    uint64_t rowReciprocal_ = uint64_t{1} << 32;
    int32_t NodeOfRow(int32_t row) const {
        return static_cast<int32_t>((static_cast<uint64_t>(row) * rowReciprocal_) >> 32);
    }
    // While adding: the trie's edges per node.
    std::vector<std::vector<TEdge>> building_;
};

class TFilterCandidates {
public:
    using TField = TGeneralFilterRecord::TLiteralField;

    // Files the definition (the next in evaluation order) under its literal.
    void Add(const TGeneralFilterRecord& definition, const TPreparedPattern* pattern);
    // Makes the scanners; call once after the last Add.
    void Build();
    int Count() const { return static_cast<int>(entries_.size()); }

    // The candidates for one message: which texts were scanned and what they
    // held. A text is scanned when the walk first reaches a definition filed
    // under it; from then on the definitions of that text that cannot hold
    // are passed over without being looked at.
    class TMessage {
    public:
        TMessage(const TFilterCandidates& index, TFilterMessageContext& context);
        // The first definition from the n-th on (in the order added) that
        // may hold for the message; Count() when there is none.
        int Next(int n);

    private:
        void ScanSlot(int slot);
        // Scans the slot (when not done yet) and keeps from `from` on only
        // the candidates among its definitions.
        void Narrow(int slot, int from);
        const TFilterCandidates& index_;
        TFilterMessageContext& context_;
        std::vector<uint64_t> maybe_;                  // per definition: not ruled out
        std::vector<uint8_t> scanned_;                 // per slot
        std::vector<std::vector<uint8_t>> found_;      // per slot, per literal of its scanner
        std::vector<uint8_t> looseFound_;
        std::vector<uint8_t> inPart_;  // what one body holds, per literal
    };

private:
    // One text of the message, with the literals looked for in it.
    struct TSlot {
        TField Field = TField::Always;
        bool CaseSensitive = false;
        bool AddressPart = false;  // header fields
        std::string Name;          // header fields
        uint32_t HeaderMask = 0;   // senders: the address headers looked in
        TLiteralScanner Scanner;   // the contains kinds
        // Message text: per literal of Scanner with separators (blanks or
        // punctuation) the numbers of its words (the runs between them,
        // added to Scanner too); whether one is separators alone, so that
        // the bodies must be read as their words.
        std::vector<std::vector<int>> RunsOf;
        bool BodiesAsWords = false;
        // Message text: the literals a body can hold without its words
        // holding them (with separators other than single blanks between
        // words), looked for in the bodies, and their numbers in Scanner.
        TLiteralScanner Loose;
        std::vector<int> LooseIds;
        std::unordered_map<std::string, int> Values;  // the equals kinds
        // The definitions filed here: as bits (by definition), and per
        // literal (or value) those whose first literal it is.
        std::vector<uint64_t> Definitions;
        std::vector<std::vector<int32_t>> ByLiteral;
    };
    struct TEntry {
        int32_t Slot = -1;  // -1: always a candidate
        int32_t Literal = 0;
        std::vector<int32_t> AlsoLiterals;  // a pattern's other literals, all needed too
    };
    int SlotFor(TField field, bool caseSensitive, bool addressPart, const std::string& name);
    static void AddRuns(TSlot& slot, int literal, const std::string& text);

    std::vector<std::unique_ptr<TSlot>> slots_;
    std::unordered_map<std::string, int> slotIds_;
    std::vector<TEntry> entries_;
};

}  // namespace filtering
