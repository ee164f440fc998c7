/*
 * Queues log lines per pane and hands them out oldest first, either in small steps shared between
 * the panes or all at once. Add only appends; the limit on a pane's lines is applied in Take.
 */
#include "app/models/HeldLogLines.h"

#include <algorithm>
#include <iterator>

namespace app::models {

std::string FormatLogLine(platform::TDateTime written, const std::string& text) {
    return platform::DateTimeToStr(written) + " " + text;
}

void THeldLogLines::Add(int32_t pane, THeldLogLine line) { panes_[pane].push_back(std::move(line)); }

void THeldLogLines::Drop(int32_t pane) { panes_.erase(pane); }

size_t THeldLogLines::Count(int32_t pane) const {
    const auto found = panes_.find(pane);
    return found == panes_.end() ? 0 : found->second.size();
}

std::vector<THeldLogLine> THeldLogLines::Take(int32_t pane, size_t count) {
    const auto held = panes_.find(pane);
    if (held == panes_.end()) return {};
    std::deque<THeldLogLine>& waiting = held->second;
    // With 10,050 lines waiting, the oldest 50 are dropped here; until then Count includes them.
    if (waiting.size() > static_cast<size_t>(MaxLogLines)) waiting.erase(waiting.begin(), waiting.end() - MaxLogLines);
    const auto taken = waiting.begin() + static_cast<std::ptrdiff_t>(std::min(count, waiting.size()));
    std::vector<THeldLogLine> lines(std::make_move_iterator(waiting.begin()), std::make_move_iterator(taken));
    waiting.erase(waiting.begin(), taken);
    // Removing the drained pane is what lets Empty report true and the loop in TakeSlice end.
    if (waiting.empty()) panes_.erase(held);
    return lines;
}

void THeldLogLines::TakeSlice(bool checking, const std::function<bool()>& sliceOver, const TShow& show) {
    for (bool more = true; more && !panes_.empty();) {
        // The ids are copied first because Take may erase entries of the map being walked.
        std::vector<int32_t> ids;
        for (const auto& [id, lines] : panes_) ids.push_back(id);
        for (int32_t id : ids) {
            show(id, Take(id, checking ? LogStepLines : static_cast<size_t>(MaxLogLines)));
            if (checking && sliceOver()) {
                more = false;
                break;
            }
        }
    }
}

}  // namespace app::models
