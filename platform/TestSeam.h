#pragma once
// The test seam: the one place where tests reach into the engine to make it
// fail or wait where a real run would only now and then: the disk refusing a
// sync, a check ended or held at one of its named steps, a thread that cannot
// be started, a thread's lane held at a hand-over, the filters' verdict on a
// message, the certificate authority an update fetch trusts, the help a
// button asks for. The program itself never installs a seam: every hook
// below is empty then, and each point that asks the seam costs one atomic
// load. Tests install one with TTestSeamScope.
//
// The hooks are read from any thread (the checks' workers among them); a
// hook runs on the thread that reached its point, outside every lock of the
// seam, and must be safe there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// What a verdict hook is told of the message being judged.
struct TJudgedMessage {
    std::string Subject;
    std::string Uidl;
};

struct TTestSeam {
    // Asked before every sync of a file's data (TFileStream::Sync) or of a
    // folder's entries (SyncFolder) with its path; an errno other than 0 fails
    // that sync with it, as the disk would, without syncing.
    std::function<int(const std::string& path)> SyncFailure;
    // Told of each named step of a check (checking::TCheckStep, as a number)
    // as it is reached: a test ends the process or changes the disk there.
    std::function<void(int step)> CheckStep;
    // Asked before each start of a thread aside (checking::StartAside): true
    // fails that start as when the system has no room for another thread.
    std::function<bool()> RefuseThreadStart;
    // Runs on the thread kept for starting, where a check whose thread could
    // not be started shows its red line; what it raises stands for a failure
    // of that line.
    std::function<void()> UnstartedLine;
    // Runs at each hand-over of a call to the main thread (off the main
    // thread) while the handing thread holds its lane's lock, after the call
    // joined the lane: as when that thread is kept from the processor there.
    std::function<void()> LaneHeld;
    // Replaces the verdict of the filters, friends and plug-in on one message
    // (0-6, 254 friend, 255 nothing) with the deciding filter's id, the reason
    // and the complain-to recipients; what it raises, the engine raised.
    std::function<uint8_t(const TJudgedMessage& message, int32_t& filterId, std::string& reason,
                          uint16_t& recipients)>
        Verdict;
    // A PEM file whose certificate authorities update fetches trust in place
    // of the system's store; empty: the store.
    std::string UpdateCaFile;
    // Takes the help context a Help button or menu item asks for, in place of
    // opening the help page.
    std::function<void(int context)> ShowHelp;
};

// The installed seam; null when none is (always, in the program).
std::shared_ptr<const TTestSeam> InstalledTestSeam();

// Installs a seam for its lifetime: the one installed before it (or none),
// as `change` leaves it. Its end puts that one back; scopes end in the
// reverse order of their starts.
class TTestSeamScope {
public:
    explicit TTestSeamScope(const std::function<void(TTestSeam&)>& change);
    ~TTestSeamScope();
    TTestSeamScope(const TTestSeamScope&) = delete;
    TTestSeamScope& operator=(const TTestSeamScope&) = delete;

private:
    std::shared_ptr<const TTestSeam> previous_;
};

}  // namespace platform
