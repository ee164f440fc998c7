#pragma once
// Running a program and collecting its output: started from an argument list
// (never through a shell), searched on PATH when the name holds no "/", killed
// with its whole process group when it outlives its time-out.
#include <string>
#include <vector>

namespace platform {

struct TProcessResult {
    bool started = false;    // the program could be started at all
    bool timedOut = false;   // it ran longer than the time-out and was killed
    int exitCode = -1;       // its exit status; -1 when it did not exit normally
    std::string output;      // standard output (cut at the output limit)
    std::string errors;      // standard error (cut at the output limit)

    bool Succeeded() const { return started && !timedOut && exitCode == 0; }
};

struct TProcessOptions {
    int timeoutMs = 5000;
    // Extra "NAME=value" entries laid over the inherited environment.
    std::vector<std::string> environment;
    // Bytes kept of each output stream; the rest is read and dropped.
    size_t maxOutput = 1 << 20;
    // An open file the program gets as its descriptor PassedFileDescriptor
    // (a file it is to read that may lie in a held folder, which it cannot
    // reach by name); -1 for none.
    int passedFile = -1;
};

// The descriptor a program started with TProcessOptions::passedFile finds
// that file at ("/proc/self/fd/3" names it there).
constexpr int PassedFileDescriptor = 3;

// Runs program with the arguments (argv[1..]) and waits for its end or its
// time-out. Standard input is /dev/null. Never throws for a failed start.
// On the main thread the wait does not hold the event loop up: its events
// run meanwhile (platform::RunServingEvents).
TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const TProcessOptions& options = {});

// The command line that starts a program of this build (the filter probe, a
// test's helper): the program, after the blank-separated words of the
// environment variable MAILKEEP_PROGRAM_LAUNCHER when that is set. The tests
// of a cross build run under a user-mode emulator, which cannot start a
// program built for the target's processor by itself: there the variable
// names the emulator. Unset or blank, the command is the program alone.
std::vector<std::string> OwnProgramCommand(const std::string& program);

}  // namespace platform
