#pragma once
// The built program as a user starts it: a process of its own on a program
// folder, with the offscreen platform, watched from outside.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

extern char** environ;

namespace testsupport {

// How often `what` stands in `text` (the lines of a log, say).
inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline std::string ProgramPath() {
    const char* dir = std::getenv("MAILKEEP_PROGRAM_DIR");
    return std::string(dir ? dir : ".") + "/Mailkeep";
}

// Makes `folder` a program folder that has been used (the main window comes
// up at once) with the automatic update checks off: nothing the program does
// leaves the machine. `prepare` then runs with the records pointed at the
// folder as the program's (its settings in the program's own settings file).
inline void PrepareUsedFolder(const std::string& folder, const std::function<void()>& prepare = nullptr) {
    const records::TAppInfo saved = records::AppInfo;
    records::AppInfo.ExePath = ProgramPath();
    records::SetAppFolder(folder);
    records::CreateDataFolders();
    { records::TAccountsFile accounts; }
    {
        records::TSettings settings;
        settings.SetAutoCheckForSoftUpdates(false);
        settings.SetAutoCheckForFilterUpdates(false);
    }
    if (prepare) prepare();
    records::AppInfo = saved;
}

// Starts the program on that folder; `env` entries ("NAME=value") are
// added to (or replace) this process's environment; its standard error goes
// to the file `errors` when one is named. -1 when it cannot start.
inline pid_t StartProgram(const std::string& folder, const std::vector<std::string>& env = {},
                          const std::string& errors = {}) {
    std::vector<std::string> entries{"MAILKEEP_PROGRAM_FOLDER=" + folder, "QT_QPA_PLATFORM=offscreen"};
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& mine : entries)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        if (!replaced) all.push_back(entry);
    }
    all.insert(all.end(), entries.begin(), entries.end());
    std::vector<char*> envp;
    for (auto& entry : all) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ProgramPath();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// Polls `done` until it holds or the time is up; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The exit status (128 + the signal for one that killed it), or -1 when it
// did not end in time (it is killed then).
inline int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    int code = -1;
    WaitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        limit);
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return code;
}

// True once the process has its own handler for the signal (it then ends
// through its own session end rather than the signal's default).
inline bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (mask >> (signal - 1)) & 1;
    }
    return false;
}

// The processor time the process has used so far, in clock ticks.
inline long long ProcessorTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// Waits until the program's start has settled: its handler of the session
// end is in place and it has used no processor time for a second (its
// window waits for the user, or a box does).
inline bool WaitUntilSettled(pid_t pid, std::chrono::seconds limit) {
    long long last = -2;
    int still = 0;
    return WaitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long long now = ProcessorTime(pid);
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 5 && CatchesSignal(pid, SIGTERM);
        },
        limit);
}


}  // namespace testsupport
