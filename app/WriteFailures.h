#pragma once
// The files a message command could not change and the messages re-filtering
// could not judge, gathered while the command runs and shown in one box by
// the command's last step, Show (or taken as text before).
#include <string>
#include <utility>
#include <vector>

namespace app {

class TWriteFailures {
public:
    TWriteFailures() = default;
    TWriteFailures(const TWriteFailures&) = delete;
    TWriteFailures& operator=(const TWriteFailures&) = delete;
    // What is left unshown goes to the trouble-shooting log; no box.
    ~TWriteFailures();
    void Note(const std::string& fileName);
    // A message the filters could not judge, and why.
    void NoteJudgingFailure(const std::string& why);
    // What the box would say (empty when nothing failed); nothing is left to show.
    std::string TakeText();
    // One box for what was gathered, none when nothing failed; nothing is left to show.
    void Show();

private:
    std::vector<std::string> files_;
    // Why messages could not be judged, each with its count, in the order met.
    std::vector<std::pair<std::string, int>> judgingFailures_;
};

}  // namespace app
