#pragma once
// The header lines of a message (or of one part of it) as text, with the
// lookup by field name that the program relies on. Works on the stored text
// itself; no MIME library involved.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class THeaderList {
public:
    THeaderList() = default;
    explicit THeaderList(std::string text) { Assign(std::move(text)); }

    // Takes the header text: lines separated by CRLF (a bare LF is taken as a
    // line break too). A final line break adds no empty line.
    void Assign(std::string text);
    void Clear() { Assign(std::string()); }
    const std::string& Text() const { return text_; }

    // The physical lines, continuation lines of folded fields separate.
    size_t Count() const { return lines_.size(); }
    std::string Line(size_t index) const;

    // Every field of the name, in header order: its name is the text before
    // the line's first colon and equals the given name ignoring case; its
    // value is the text after that colon, and every following line that
    // begins with a blank or a tab continues it after one blank; each piece
    // and the value are trimmed. Several fields give their values joined with
    // CRLF ("Received" gives all Received headers, topmost first). "" when
    // there is none.
    std::string Value(const std::string& name) const;
    // Value into the given string (its room reused).
    void ValueInto(std::string_view name, std::string& value) const;
    // Value of the name in a header text, read without a list of its lines.
    static std::string ValueIn(std::string_view text, std::string_view name);
    // The value of the first field of the name only.
    std::string FirstValue(const std::string& name) const;
    bool Contains(const std::string& name) const;
    // Asks for the text and the lines to be brought into the caches, so that
    // look-ups soon to come find them there.
    void Prefetch() const;

private:
    // Appends the values of the fields of the name; stops after the first
    // one when firstOnly. True when some field matched.
    bool Collect(std::string_view name, bool firstOnly, std::string& result) const;

    std::string text_;
    // Per line, together so that a look-up reads one place per line it
    // visits: where it lies (without its line break); for a line that opens
    // a field, its name (trimmed, before the first colon), the colon and the
    // name's FieldKey (0 where no field opens), found once so that a look-up
    // compares keys and then names only. The lines that open a field are
    // chained in header order by their key's bucket: a look-up visits the
    // chain of its bucket only. Offsets are 32-bit: a text is read up to its
    // first 4 GiB.
    static constexpr uint32_t kNoLine = UINT32_MAX;
    struct TLine {
        uint32_t start = 0, length = 0;
        uint32_t nameStart = 0, nameLength = 0;
        uint32_t colon = kNoLine;  // kNoLine: no field opens here
        uint32_t key = 0;
        uint32_t next = kNoLine;  // the next line of the bucket
    };
    std::vector<TLine> lines_;
    static constexpr size_t kBuckets = 64;
    static constexpr std::array<uint32_t, kBuckets> NoLines() {
        std::array<uint32_t, kBuckets> lines{};
        lines.fill(kNoLine);
        return lines;
    }
    std::array<uint32_t, kBuckets> firstInBucket_ = NoLines();
    static uint32_t FieldKey(std::string_view name);
    static size_t BucketOf(uint32_t key) { return (key ^ (key >> 8) ^ (key >> 16)) % kBuckets; }
};

}  // namespace platform
