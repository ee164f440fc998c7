#include "app/WriteFailures.h"

#include <algorithm>

#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "app/AppTexts.h"
#include "records/Global.h"
#include "records/Log.h"
#include "records/RecordTexts.h"

using records::AppInfo;
using records::sUnableToWriteFile;

namespace app {

void TWriteFailures::Note(const std::string& fileName) {
    if (std::find(files_.begin(), files_.end(), fileName) == files_.end()) files_.push_back(fileName);
}

void TWriteFailures::NoteJudgingFailure(const std::string& why) {
    auto found = std::find_if(judgingFailures_.begin(), judgingFailures_.end(),
                              [&](const auto& failure) { return failure.first == why; });
    if (found == judgingFailures_.end())
        judgingFailures_.emplace_back(why, 1);
    else
        found->second += 1;
}

std::string TWriteFailures::TakeText() {
    // One text for the command, naming each file it could not change and
    // why messages could not be judged.
    std::string text;
    for (const auto& file : files_) {
        if (!text.empty()) text += "\r\n";
        text += platform::FmtLoadStr(sUnableToWriteFile, {file});
    }
    for (const auto& [why, count] : judgingFailures_) {
        if (!text.empty()) text += "\r\n";
        text += platform::FmtLoadCountStr(count, sJudgingFailedOne, sJudgingFailed, {count, why});
    }
    files_.clear();
    judgingFailures_.clear();
    return text;
}

void TWriteFailures::Show() {
    const std::string text = TakeText();
    if (!text.empty()) platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, text);
}

TWriteFailures::~TWriteFailures() {
    // Left unshown when the command did not end (it raised, or the program
    // is going): kept in the log, as the shut-down keeps its failures.
    try {
        const std::string text = TakeText();
        if (!text.empty()) records::ReportToTroubleShootingLog({}, text, false);
    } catch (...) {
        // The log is the last resort: nothing is left to tell.
    }
}

}  // namespace app
