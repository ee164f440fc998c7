#pragma once
// The log lines the checks wrote that their panes have not laid out yet, per
// pane (the account's id, -1 All Accounts). Laying lines out is what keeps a
// busy window from its other events, so while a check runs they are handed
// out in slices: a step of each pane at a time, the panes in turns, until the
// slice's time is used up; the rest waits for the next slice. A pane keeps
// its last MaxLogLines lines only: older held ones are dropped unshown.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "checking/MainWindowServices.h"
#include "platform/DateTime.h"

namespace app::models {

struct THeldLogLine {
    std::string text;
    checking::TLogColour colour;
};

// The line as a pane shows it: the time it was written, then the text.
std::string FormatLogLine(platform::TDateTime written, const std::string& text);

class THeldLogLines {
public:
    // The lines one log pane keeps; the oldest go first.
    static constexpr int MaxLogLines = 10000;
    // A slice of laying out lasts this long at most, a step of this many
    // lines of a pane at a time.
    static constexpr int LogSliceMs = 1;
    static constexpr size_t LogStepLines = 32;

    void Add(int32_t pane, THeldLogLine line);
    // The pane's held lines go unshown (its log was emptied or it went).
    void Drop(int32_t pane);
    bool Empty() const { return panes_.empty(); }
    size_t Count(int32_t pane) const;

    // Up to `count` of the pane's held lines, the oldest first, of the ones
    // the pane would keep.
    std::vector<THeldLogLine> Take(int32_t pane, size_t count);

    using TShow = std::function<void(int32_t pane, std::vector<THeldLogLine> lines)>;
    // While a check runs: a step of each pane in turns to `show`, until
    // `sliceOver` (asked after each step) says the slice is used up.
    // Otherwise every held line at once.
    void TakeSlice(bool checking, const std::function<bool()>& sliceOver, const TShow& show);

private:
    std::map<int32_t, std::deque<THeldLogLine>> panes_;
};

}  // namespace app::models
