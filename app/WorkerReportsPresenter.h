#pragma once
// What the check workers' reports change, shown in the window: the rows that
// arrive and leave, the flags of listed rows, the captions, the folder view,
// the counts and the held log lines. While a check runs the showing is held
// and done for many changes at once. It serves the checking engine's inbox
// callbacks (checking::TMailStateServices): the mail state changes the file
// and its counters, this presenter shows the rows.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/models/MailState.h"
#include "app/models/WorkerCallbacks.h"
#include "checking/MainWindowServices.h"

class QObject;
class QTimer;

namespace app {

class TMessageListPresenter;
class TMessageViewModel;

class TWorkerReportsPresenter : public checking::TMailStateServices {
public:
    using TRecordIds = std::vector<std::pair<int32_t, int32_t>>;
    struct THooks {
        // The selected node's account and folder kind.
        std::function<app::models::workercallbacks::TShownNode()> shownNode;
        // Whether a check runs now.
        std::function<bool()> checking;
        // The listed rows of these records leave, in a slice of time;
        // returns the records whose rows have not left yet.
        std::function<TRecordIds(const TRecordIds& records)> removeRecordRows;
        // Shows the rest of what changed.
        std::function<void(models::localcommands::TCommandResult result)> applyResult;
        // The log lines held meanwhile.
        std::function<void()> showHeldLines;
    };

    // `window` owns the timer of the held changes.
    TWorkerReportsPresenter(QObject& window, models::workercallbacks::TWorkerCallbacks& callbacks,
                            models::TMailState& mail, TMessageViewModel& list, TMessageListPresenter& rows,
                            THooks hooks)
        : window_(window), callbacks_(callbacks), mail_(mail), list_(list), rows_(rows), hooks_(std::move(hooks)) {}

    // --- The engine's inbox callbacks ---
    void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record) override;
    bool AddNewMessages(int32_t accountId, filtering::TInboxFile& inbox,
                        const std::vector<filtering::TMessageRecord*>& records) override;
    void MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) override;
    bool SetKillPending(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint16_t bits) override;
    void CheckFinished() override { ShowHeldChangesAtCheckEnd(); }

    // Shows what is held now when no check runs, else within ArrivalsIntervalMs.
    void ScheduleHeldChanges();
    void ShowHeldChanges();
    // A check ended: what is held is shown at once when no other check
    // runs, else right after the check's end handler (which stays short
    // while the other checks go on handing their reports over).
    void ShowHeldChangesAtCheckEnd();

private:
    // A record left its folder: captions and the shown list follow (a listed
    // row with the next showing).
    void ShowRecordLeft(int32_t accountId, int32_t position, const app::models::workercallbacks::TDeparture& departure);
    // A worker set a flag in the mark word of the listed row's record.
    void ShowMessageFlag(int32_t accountId, int32_t position, uint8_t flag);

    // During a check new rows, log lines, captions and counts are shown
    // together at most every ArrivalsIntervalMs (and when a check ends), so
    // that the window keeps up with the workers; otherwise at once.
    static constexpr int ArrivalsIntervalMs = 100;

    QObject& window_;
    models::workercallbacks::TWorkerCallbacks& callbacks_;
    models::TMailState& mail_;
    TMessageViewModel& list_;
    TMessageListPresenter& rows_;
    THooks hooks_;
    QTimer* tmrHeldChanges_ = nullptr;  // the window's child, made at the first held change
};

}  // namespace app
