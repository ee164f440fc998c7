#pragma once
// What the layers below the user interface need of it: the fatal file error's
// stop-all-checks, message boxes, file choosers, closing the main window and
// the busy cursor. The main window installs its own; until then, and in tests
// that install nothing, they report to standard error. Every box and chooser
// of the program goes through here, so a test answers it before it acts.
#include <cstdint>
#include <string>

namespace platform {

enum class TMessageKind { Error, Warning, Information, Question };

// The buttons of a box, and the answer (the button pressed; Cancel also for
// a box closed without a button).
enum class TBoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class TBoxAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// What a file chooser asks for. filter: "Text files (*.txt);;All files (*)".
struct TFileChoice {
    std::string caption;
    std::string filter;
    std::string initialFolder;
    std::string initialName;
    std::string defaultExtension;  // without the dot; added to a name without one
};

class TUiHooks {
public:
    virtual ~TUiHooks() = default;
    virtual void StopAllChecks();
    virtual void ShowMessage(TMessageKind kind, const std::string& caption, const std::string& text);
    // Yes/No question; the default answers No.
    virtual bool Confirm(const std::string& caption, const std::string& text);
    // A box with the given buttons; defaultButton is the index of the button
    // that Enter presses (0 the first). The default answers Cancel, or No
    // where the box has no Cancel, or Ok where it has nothing else.
    virtual TBoxAnswer AskMessage(TMessageKind kind, const std::string& caption, const std::string& text,
                                  TBoxButtons buttons, int defaultButton = 0);
    // File choosers: the chosen path, "" when cancelled (the default).
    virtual std::string ChooseOpenFile(const TFileChoice& choice);
    virtual std::string ChooseSaveFile(const TFileChoice& choice);
    virtual std::string ChooseFolder(const TFileChoice& choice);
    virtual void CloseMainWindow();
    virtual void SetBusyCursor(bool on);
};

TUiHooks& UiHooks();
// Installs hooks; nullptr puts the standard-error ones back.
void SetUiHooks(TUiHooks* hooks);
// Counts the calls of SetUiHooks: what was told through the hooks of one
// generation (a program's run, a test's) is not taken for told in the next.
uint64_t UiHooksGeneration();
// The open-file chooser of the installed hooks: the chosen path into
// fileName (left alone when the user cancels); false when cancelled.
bool ChooseOpenFileInto(const TFileChoice& choice, std::string& fileName);

// True on the program's main thread (the thread that started the process).
bool IsMainThread();

// The calling thread, a worker off the main thread, gives way to the
// program's threads of normal priority when they compete for a processor,
// so that the main thread's window answers however many workers are busy;
// the threads it starts from now on inherit this. The program's other
// threads keep their priority. Where the system refuses, nothing changes.
// Lowering a thread that is lowered already changes nothing.
void LowerThreadPriority();
// The same for another thread of the program, named by its system id.
void LowerThreadPriority(long threadId);
// The calling thread's system id.
long CurrentThreadId();

// Asks the system to run the calling thread (the window's) in short turns,
// so that it is given a processor soon after it wakes while busy threads of
// this or other programs share the processors: its timers and input are
// served on time. Its share of processor time stays as it was. The threads
// it starts later inherit the turns: among them the helpers the toolkit
// starts to fill large areas of a painting in pieces, which the window's
// thread waits for. False where the system refuses or does not know the
// request (Linux before 6.12 takes it and changes nothing); the thread then
// runs as before.
bool AskPromptTurns();
// Asks the system to run the calling thread in its usual turns again: a
// thread of long work that the window's thread started. False where the
// system refuses.
bool AskUsualTurns();
// Asks the allocator to grow and shrink the heap in large steps and to serve
// blocks of up to 32 MiB from it rather than map each one: every step or
// mapping takes the process's address-space lock, which a busy thread of
// lower priority may hold for long, and the window's thread then waits for
// it. False where the allocator does not take the request (another
// allocator, as in a sanitized build); it then works as before.
bool AskSteadyHeap();
// The calling thread's turn length in nanoseconds as the system tells it
// (0 where it does not); false when it cannot be read.
bool ReadTurnLength(uint64_t& nanoseconds);

}  // namespace platform
