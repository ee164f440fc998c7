#pragma once
// Named moments of a check at which its stored state must be sound even
// when the program ends there and then: a message appended to the inbox, its
// UIDL stored, a DELE written, a DELE answered, the records of a session's deletions
// forced to the disk, QUIT written, a committed
// kill's record marked killed (its pending kill not yet cleared). A test can be
// told of them through the test seam (TTestSeam::CheckStep, the step as its
// number), to end the process at one; nothing else listens.
namespace checking {

enum class TCheckStep { InboxAppended, UidlAppended, DeleWritten, DeleAnswered, RecordsSynced, QuitSent, KilledStatusWritten,
                        KillMarksSynced };

void CheckStepReached(TCheckStep step);

}  // namespace checking
