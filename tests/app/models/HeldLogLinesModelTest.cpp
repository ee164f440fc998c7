// The held log lines without a window: which lines a pane keeps, and how a
// check's slices hand them out, a step of each pane in turns.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/models/HeldLogLines.h"

using app::models::THeldLogLine;
using app::models::THeldLogLines;
using checking::TLogColour;

namespace {
constexpr size_t kStep = THeldLogLines::LogStepLines;

void Hold(THeldLogLines& held, int32_t pane, int count) {
    for (int i = 0; i < count; ++i) held.Add(pane, {"line " + std::to_string(i), TLogColour::clBlue});
}

struct TShown {
    int32_t pane;
    size_t count;
    std::string first;
    bool operator==(const TShown&) const = default;
};

// Runs one slice that is over after `steps` steps (never when negative).
std::vector<TShown> Slice(THeldLogLines& held, bool checking, int steps) {
    std::vector<TShown> shown;
    held.TakeSlice(
        checking, [&] { return steps >= 0 && static_cast<int>(shown.size()) >= steps; },
        [&](int32_t pane, std::vector<THeldLogLine> lines) {
            shown.push_back({pane, lines.size(), lines.empty() ? std::string() : lines.front().text});
        });
    return shown;
}
}  // namespace

TEST(HeldLogLinesModelTest, WithoutACheckEveryPaneShowsAllItKeeps) {
    THeldLogLines held;
    Hold(held, -1, 3);
    Hold(held, 7, THeldLogLines::MaxLogLines + 5);
    const std::vector<TShown> shown = Slice(held, false, 0);
    // The slice's end is not asked: everything goes, the oldest lines past
    // what a pane keeps unshown.
    EXPECT_EQ(shown, (std::vector<TShown>{{-1, 3, "line 0"}, {7, size_t{THeldLogLines::MaxLogLines}, "line 5"}}));
    EXPECT_TRUE(held.Empty());
}

TEST(HeldLogLinesModelTest, DuringACheckPanesTakeStepsInTurnsUntilTheSliceIsOver) {
    THeldLogLines held;
    Hold(held, 1, 2 * kStep + 6);
    Hold(held, 2, kStep + 8);
    held.Add(2, {"failed", TLogColour::clRed});

    // Three steps fit this slice: the first pane gets its turn again.
    EXPECT_EQ(Slice(held, true, 3), (std::vector<TShown>{{1, kStep, "line 0"},
                                                         {2, kStep, "line 0"},
                                                         {1, kStep, "line " + std::to_string(kStep)}}));
    EXPECT_EQ(held.Count(1), 6u);
    EXPECT_EQ(held.Count(2), 9u);
    // The next slice goes on where that one stopped, through to the end.
    EXPECT_EQ(Slice(held, true, -1),
              (std::vector<TShown>{{1, 6, "line " + std::to_string(2 * kStep)},
                                   {2, 9, "line " + std::to_string(kStep)}}));
    EXPECT_TRUE(held.Empty());
}

TEST(HeldLogLinesModelTest, DroppedAndUnknownPanesShowNothing) {
    THeldLogLines held;
    Hold(held, 1, 4);
    Hold(held, 2, 4);
    held.Drop(1);
    EXPECT_TRUE(held.Take(1, kStep).empty());
    EXPECT_TRUE(held.Take(99, kStep).empty());
    const std::vector<THeldLogLine> lines = held.Take(2, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back().text, "line 2");
    EXPECT_EQ(held.Count(2), 1u);
    EXPECT_EQ(Slice(held, false, 0), (std::vector<TShown>{{2, 1, "line 3"}}));
}
