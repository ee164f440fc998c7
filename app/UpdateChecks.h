#pragma once
// The main window's update checks: the start's check on a worker thread and
// what follows its end, the software and the filter check (also by hand from
// the Help menu, with the line dialled when the machine is offline), and the
// downloads from the update site. The window asks and shows; the start's
// check counts as running until the prompts that follow it have ended.
#include <functional>
#include <memory>
#include <string>

namespace checking {
class THeldOpenFiles;
struct TUpdatesInfo;
}  // namespace checking

namespace app {

class TfrmMain;
class TCheckForUpdates;

class TUpdateChecks {
public:
    explicit TUpdateChecks(TfrmMain& window) : window_(window) {}
    TUpdateChecks(const TUpdateChecks&) = delete;
    TUpdateChecks& operator=(const TUpdateChecks&) = delete;

    // The start's check runs (with the prompts that follow it).
    bool Running() const { return thread_ != nullptr; }
    void Start();
    // Serves the thread's calls into this thread until it has ended.
    void Wait();
    // With the start's result, or by hand (nullptr): the user hears of every
    // outcome then.
    void CheckForSoftUpdates(const checking::TUpdatesInfo* threadResult);
    void CheckForFilterUpdates(const checking::TUpdatesInfo* threadResult);
    // Runs the check with the line dialled when the machine is offline,
    // hung up afterwards when it was dialled.
    static void RunOnline(const std::function<void()>& check);
    // A file of the update site; a failure is told in a box when showError.
    bool DownloadFile(const std::string& url, const std::string& fileName, int messageId, bool showError);
    bool DownloadFile(const std::string& url, const std::string& fileName, const std::string& failureText,
                      bool showError);

private:
    // The end of the start's check, on the main thread.
    void UpdatesChecked(TCheckForUpdates& thread);
    bool GetLatestUpdatesInfo(checking::TUpdatesInfo& info, const std::string& failureText, bool show);

    TfrmMain& window_;
    // The start's check while it runs, and the files it opens, opened first
    // here (their first opener's work stays on this thread).
    TCheckForUpdates* thread_ = nullptr;
    std::shared_ptr<checking::THeldOpenFiles> files_;
};

}  // namespace app
