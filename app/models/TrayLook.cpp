/*
 * Works out the tray icon's mode, new-mail pictures and hint from the values passed in, keeping
 * nothing between calls. The look functions each return a complete TTrayLook, and ModeFrames turns
 * a mode and its chosen pictures into the indexes to show.
 */
#include "app/models/TrayLook.h"

#include <algorithm>

#include "app/AppTexts.h"
#include "checking/CheckAccountResults.h"
#include "platform/StringTable.h"

namespace app::models::tray {

TTrayLook CheckingLook(bool checking, bool autoCheckOff, const std::string& title) {
    // While a check runs, only the mode tells that automatic checking is off; the hint is the same
    // for 2 and 3.
    if (checking) return {autoCheckOff ? 3 : 2, {}, platform::FmtLoadStr(sTrayChecking, {title})};
    return {autoCheckOff ? 1 : 0, {}, autoCheckOff ? platform::FmtLoadStr(sTraySuspended, {title}) : title};
}

TTrayLook StartingLook(bool autoCheckOff, const std::string& title) {
    return {autoCheckOff ? 1 : 0, {}, platform::FmtLoadStr(sTrayStarting, {title})};
}

TTrayLook ExitingLook(bool autoCheckOff, const std::string& title) {
    return {autoCheckOff ? 1 : 0, {}, platform::FmtLoadStr(sTrayExiting, {title})};
}

TTrayLook NewMailLook(int reportType, bool autoCheckOff, const checking::TCheckAccountResults& round,
                      const std::string& title) {
    const int newMailFrame = autoCheckOff ? 2 : 1;
    std::vector<int> frames;
    if (reportType == 0) {
        if (round.friends > 0) frames.push_back(3);
        if (round.possibleSpams > 0) frames.push_back(4);
        if (round.spams > 0) frames.push_back(5);
        // Stands in only when no kind matched: friends and spams together give 3 and 5 without the
        // plain picture.
        if (round.newMessages > 0 && frames.empty()) frames.push_back(newMailFrame);
    } else if (reportType == 1) {
        if (round.newMessages > 0) frames.push_back(newMailFrame);
    }
    // Keeps mode 4 from being returned without a picture.
    if (frames.empty()) return CheckingLook(false, autoCheckOff, title);
    // The hint counts all new messages of the round, whichever pictures were chosen.
    return {4, frames,
            platform::FmtLoadCountStr(round.newMessages, sTrayNewMessagesOne, sTrayNewMessages,
                                      {title, round.newMessages})};
}

std::vector<int> ModeFrames(int mode, const std::vector<int>& chosen) {
    if (mode == 0 || mode == 1) return {mode};
    if (mode == 2 || mode == 3) return {0, 1, 2};
    std::vector<int> frames{0};
    // Walking 1 to 5 rather than the chosen list sorts it and drops duplicates and other numbers:
    // 5, 3, 3, 9 give 0, 3, 5.
    for (int frame = 1; frame <= 5; ++frame)
        if (std::find(chosen.begin(), chosen.end(), frame) != chosen.end()) frames.push_back(frame);
    return frames;
}

}  // namespace app::models::tray
