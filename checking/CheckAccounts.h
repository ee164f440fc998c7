#pragma once
// The check manager: one slot per active account with the account's running
// check worker and the request waiting for it. It starts workers for the
// requests it is handed, keeps to the limit of simultaneous checks, queues
// and merges what cannot start at once, stops checks (asking the workers to
// stop, and when they do not, shutting their connections down), and frames
// the checks in rounds: the settings snapshot the workers read, the round's
// status text, dial-up before and hang-up after, and at the round's end the
// collected sounds, programs, filter hits and the summary.
//
// Every operation runs on the main thread. Its waits poll every 10 ms and let
// the main thread's events run meanwhile (the workers' blocking calls and
// their end handlers among them), so no slot or worker is held across such a
// wait: slots are addressed by index and read again after it. Every wait for
// the checks has a bound: a check that does not end (stuck in a file lock or
// on a disk that does not answer) is left behind, and the program's end does
// not wait for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "checking/CheckAccountParas.h"
#include "checking/CheckAccountResults.h"
#include "checking/CheckSettings.h"
#include "platform/DateTime.h"

namespace records {
class TAccountsFile;
}  // namespace records

namespace checking {

class TCheckAccount;
class THeldOpenFiles;

struct TCheckAccountSlot {
    // -1 marks a slot whose account was deleted; such a slot is never reused.
    int32_t accountId = -1;
    TCheckAccount* worker = nullptr;
    std::unique_ptr<TCheckAccountParas> pending;
    // How often the account's checks were asked to stop: a start that waited
    // meanwhile is dropped.
    uint32_t stops = 0;
};

// What a round began with.
enum class TRoundKind { Forward, Complaint, ClearInbox, Kill, Check };

class TCheckAccounts : public TCheckAccountOwner {
public:
    // Every active account of the open accounts file gets a slot, in file order.
    explicit TCheckAccounts(records::TAccountsFile& accounts);
    // Stops every check and waits until all have ended.
    ~TCheckAccounts() override;
    TCheckAccounts(const TCheckAccounts&) = delete;
    TCheckAccounts& operator=(const TCheckAccounts&) = delete;

    // --- Accounts
    // Appends a slot and creates the account's attachment folder when missing.
    void AddAccount(int32_t accountId);
    // The first slot of the account gets id -1; its check goes on.
    void DeleteAccount(int32_t accountId);
    std::string GetAccountDirectory(int32_t accountId) const override;

    // --- Starting
    // No requests: a plain check of every account (ignored while an earlier
    // such pass is still starting its workers). Force passes over the limit
    // of simultaneous checks. The result is that of EndCheckRound.
    bool CheckAccounts(const std::vector<TCheckAccountParas>& requests, bool force = false);
    bool CheckAccount(const TCheckAccountParas& request, bool force = false);
    // Asked before any request starts, whoever made it, and again for a start
    // that waited for its account's files to open: nothing starts while it
    // says no (the window's data folder no longer the one it locked).
    // Unset: every start goes ahead.
    void SetStartGuard(std::function<bool()> guard) { startGuard_ = std::move(guard); }

    // --- Stopping
    // Drops the accounts' waiting requests and asks their workers to stop; a
    // start of such an account that waits for its files to open is dropped.
    // No ids: every account, and the start loops end at their next turn.
    void StopCheckAccounts(const std::vector<int32_t>& ids);
    void StopCheckAccount(int32_t accountId);
    void StopAllChecks() { StopCheckAccounts({}); }
    // Stops everything and waits until no check runs: up to 60 s for the
    // workers to stop by themselves, then their connections are shut down
    // and they get 10 s more. A check still running then is left behind (see
    // LeftBehind); the round ends without it. Then up to 10 s for the ended
    // checks' threads to wind down.
    void StopAllAndWait();
    // Stops the account's check; when it has not ended within 10 s, shuts its
    // connections down, waits up to 10 s more for its end and writes the two
    // force lines. A check that has not ended then keeps its slot (no second
    // check starts on its files), and the account's log says so.
    void StopCheckAccountByForce(int32_t accountId);
    // The accounts whose checks StopAllAndWait left behind, in the order it
    // left them: each check ends by itself, if ever, and tells nobody; the
    // manager starts no check of such an account any more.
    std::vector<int32_t> LeftBehind() const { return leftBehind_; }

    // --- Queries
    bool IsMaxCheckingReached() const;
    bool IsAccountChecking(int32_t accountId) const;
    bool HasBusySlots() const;
    bool IsChecking() const;
    // When the current or last round began; MaxDate before the first round.
    platform::TDateTime RoundStart() const { return roundStart_; }
    const TCheckAccountResults& RoundResults() const { return roundResults_; }
    bool IsOperateRound() const { return operateRound_; }
    const std::vector<TCheckAccountSlot>& Slots() const { return slots_; }

    // --- What the workers read
    std::shared_ptr<const TCheckSettings> Settings() const override { return settings_; }
    // The worker's end handler, on the main thread.
    void CheckAccountFinished(int32_t accountId, const TCheckAccountResults& results) override;

    // --- Rounds
    // Begins a round when no slot is busy: snapshot, status text, logs,
    // results, dial-up. False when a round was running already.
    bool BeginCheckRound(const std::vector<TCheckAccountParas>& requests);
    // Ends the round when nothing checks any more: sounds, programs, filter
    // hits, summary, tray, new-mail window, hang-up. False while checks run.
    bool EndCheckRound();
    // Takes the settings snapshot of the next round.
    void LoadSettings();
    // The settings of a round as the program's settings file, its templates
    // and (when its category is on) its country list give them; the account
    // folder base is left empty.
    static std::shared_ptr<TCheckSettings> ReadSettings();
    // The kind and the status text of a round begun with these requests.
    static TRoundKind RoundKind(const std::vector<TCheckAccountParas>& requests);
    static std::string RoundStatusText(TRoundKind kind);
    // The status-bar summary of a round.
    static std::string RoundSummary(platform::TDateTime roundStart, bool operateRound,
                                    const TCheckAccountResults& results);

    // How the end of a round plays its sounds and opens its programs and web
    // pages; tests replace them.
    std::function<void(const std::vector<std::string>&)> PlaySounds;
    std::function<void(const std::string&)> OpenProgram;

private:
    void GrowSlots();
    int FindSlot(int32_t accountId) const;  // -1 when none
    bool IsBusy(const TCheckAccountSlot& slot) const;
    void ApplyStartRule(size_t slot, const TCheckAccountParas& request, bool force, records::TAccountsFile& accounts);
    // The red line of a request whose check could not start, counted as
    // the round's failure.
    void ReportCannotStart(int32_t accountId, const std::string& reason);
    bool StartWorker(size_t slot, const TCheckAccountParas& request, records::TAccountsFile& accounts,
                     const std::shared_ptr<THeldOpenFiles>& held);
    void Queue(size_t slot, const TCheckAccountParas& request);
    // Dials when the machine is offline and the requests' accounts or the
    // default properties ask for it; false when that dial failed.
    bool Dial(const std::vector<TCheckAccountParas>& requests);
    // A start asked for while the round's start dials: its requests wait in
    // their slots, and StartHeldRequests starts them once the dial is over
    // (drops them without accounts: the machine stayed offline, or the start failed).
    void HoldForDial(const std::vector<TCheckAccountParas>& requests);
    void StartHeldRequests(records::TAccountsFile* accounts);
    void AddFilterHits();
    // Processes events every 10 ms until the test is false or the time has
    // run out; true when the test became false.
    bool WaitWhile(const std::function<bool()>& busy, uint32_t timeoutMs);
    // Lets go of every running check: it is told to report to nobody, its
    // slot is free, and its account is noted in leftBehind_.
    void LeaveBehind();
    bool IsLeftBehind(int32_t accountId) const;
    void EndStartCall(bool allPass);
    // One box for an account whose UIDL store cannot be opened, until it
    // opens again: its checks end before they connect, so its mail stays
    // on the server, and each says why in the account's log.
    void TellUidlStoreFailure(int32_t accountId, const THeldOpenFiles& held, records::TAccountsFile& accounts);

    std::vector<TCheckAccountSlot> slots_;
    std::set<int32_t> uidlStoreFailuresTold_;
    int startDepth_ = 0;
    bool allPassIdle_ = true;
    bool stopRequested_ = false;
    bool hangUpAtRoundEnd_ = false;
    // The round's start is dialling; its dial failed; starts wait for it.
    bool dialling_ = false;
    std::function<bool()> startGuard_;
    bool dialFailed_ = false;
    bool heldForDial_ = false;
    // Between a passing BeginCheckRound and the EndCheckRound that ends it.
    bool roundRunning_ = false;
    platform::TDateTime roundStart_;
    bool operateRound_ = false;
    TCheckAccountResults roundResults_;
    // This round's checks that ended, and its requests whose check could
    // not start (told where they failed).
    int32_t roundChecksEnded_ = 0;
    int32_t roundStartsFailed_ = 0;
    std::shared_ptr<const TCheckSettings> settings_;
    // The country list of the last round that used it.
    std::string countryCodes_;
    uint8_t countryAction_ = 1;
    std::string accountFolderBase_;
    std::vector<int32_t> leftBehind_;
};

// Opens one collected program entry at the end of a round: an http or https
// address in the desktop's browser, a "www." address as http, any other
// address (a scheme before "://") not at all, anything else as a program
// started without arguments.
void OpenProgramOrWebPage(const std::string& entry);

}  // namespace checking
