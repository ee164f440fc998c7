#pragma once
// What the tray icon shows, decided without it: the mode (0 normal, 1
// automatic checking off, 2 checking, 3 checking while automatic checking is
// off, 4 new mail), the pictures of the mode's list it shows in turn, and the
// hint (empty: the hint stays as it is).
#include <string>
#include <vector>

namespace checking {
class TCheckAccountResults;
}

namespace app::models::tray {

struct TTrayLook {
    int Mode = 0;
    // The new-mail pictures chosen (of 1 new, 2 new while automatic checking
    // is off, 3 friends, 4 possible spams, 5 spams); empty in other modes.
    std::vector<int> Frames;
    std::string Hint;
    bool operator==(const TTrayLook&) const = default;
};

// A round running or not, by the automatic checks.
TTrayLook CheckingLook(bool checking, bool autoCheckOff, const std::string& title);
// While the program starts or exits.
TTrayLook StartingLook(bool autoCheckOff, const std::string& title);
TTrayLook ExitingLook(bool autoCheckOff, const std::string& title);
// A round's new mail by the report type (0 by kind: friends, possible spams
// and spams, else new; 1 new mail alone; else none); without anything to
// report, the resting look.
TTrayLook NewMailLook(int reportType, bool autoCheckOff, const checking::TCheckAccountResults& round,
                      const std::string& title);
// The pictures the mode shows in turn, as indexes in its list: modes 0 and 1
// their own picture of the resting list, 2 and 3 the three of their checking
// list, 4 picture 0 and then the chosen frames of 1 to 5, in order.
std::vector<int> ModeFrames(int mode, const std::vector<int>& chosen);

}  // namespace app::models::tray
