#pragma once
// The change journal of a record file whose every state after a power cut
// must be its old or its new whole self (the settings kept in record files:
// the accounts, the programs, the filters, the default account properties).
// Their changes are written in place, under streams that other objects of
// the file hold open at the same time, so a copy renamed over the file
// (which would leave those streams on the old one) is no way for them.
// Instead each piece a change writes goes first, with its place and the
// file's identity, to "<file>.journal", which is synced; then to the file,
// which is synced; then the journal is emptied. A cut while the file's piece
// was on its way leaves the whole piece in the journal, and the next open of
// the file writes it again; a cut while the journal was written leaves the
// file as it was and a journal whose check fails, which is dropped.
//
// A journal: "MKCHANGE", the file's device and inode (8 bytes each), the
// piece's position (8), its length (4), the piece, and a 64-bit FNV-1a of
// all that; little-endian.
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "records/DataFile.h"

namespace records {

std::string ChangeJournalName(const std::string& fileName);

// For the stream of such a file: each piece it writes is journaled first.
std::shared_ptr<platform::TWriteAhead> ChangeJournalFor(const std::string& fileName);

// Many changes at once to a journaled file (an import, a filters update),
// kept whole together at the cost of one copy and one sync rather than a
// journal each: before them, a whole copy of the file is put beside it
// ("<file>.before", synced and named); they are written in place without
// the journal; Commit syncs the file and removes the copy. A cut in between
// has the next open put the copy back: the file as it was before them all.
// Other objects of the file go on journaling their own changes meanwhile.
class TChangeBatch {
public:
    explicit TChangeBatch(TDataFile& file);
    // Commits when Commit was not called.
    ~TChangeBatch();
    TChangeBatch(const TChangeBatch&) = delete;
    TChangeBatch& operator=(const TChangeBatch&) = delete;

    // The file synced and the copy removed, for good; false when that failed
    // (the copy then stays, and the next open puts it back). True at once
    // when no copy could be made: the changes then went through the journal
    // one by one.
    [[nodiscard]] bool Commit();

private:
    TDataFile& file_;
    std::shared_ptr<platform::TWriteAhead> ahead_;
    bool active_ = false;
};

// Before the file is opened: a copy a batch left (not one of this process
// still at work) is put back in the file's place. Then a whole journal of this very file (not of one a
// pack has since put in its place) is written into it and synced, and the
// journal emptied; one that is not whole is emptied. Nothing happens where
// there is no journal or an empty one. False when a whole one could not be
// written back: the journal then stays for the next open.
bool ReplayChangeJournal(const std::string& fileName);

}  // namespace records
