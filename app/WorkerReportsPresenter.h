#pragma once
// What the check workers' reports change, shown in the window: the rows that
// arrive and leave, the flags of listed rows, the captions, the folder view,
// the counts and the held log lines. While a check runs the showing is held
// and done for many changes at once.
#include <cstdint>
#include <utility>
#include <vector>

#include "app/models/WorkerCallbacks.h"

class QTimer;

namespace app {

class TfrmMain;

class TWorkerReportsPresenter {
public:
    explicit TWorkerReportsPresenter(TfrmMain& window) : window_(window) {}

    // The selected node's account and folder kind.
    app::models::workercallbacks::TShownNode ShownNode() const;
    // A record left its folder: captions and the shown list follow (a listed
    // row with the next showing).
    void ShowRecordLeft(int32_t accountId, int32_t position, const app::models::workercallbacks::TDeparture& departure);
    // A worker set a flag in the mark word of the listed row's record.
    void ShowMessageFlag(int32_t accountId, int32_t position, uint8_t flag);
    // Shows what is held now when no check runs, else within ArrivalsIntervalMs.
    void ScheduleHeldChanges();
    void ShowHeldChanges();
    // A check ended: what is held is shown at once when no other check
    // runs, else right after the check's end handler (which stays short
    // while the other checks go on handing their reports over).
    void ShowHeldChangesAtCheckEnd();

private:
    // During a check new rows, log lines, captions and counts are shown
    // together at most every ArrivalsIntervalMs (and when a check ends), so
    // that the window keeps up with the workers; otherwise at once.
    static constexpr int ArrivalsIntervalMs = 100;

    TfrmMain& window_;
    QTimer* tmrHeldChanges_ = nullptr;  // the window's child, made at the first held change
};

}  // namespace app
