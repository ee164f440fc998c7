#pragma once
// The folders the program holds: the program folder, held first; its data
// folder, locked for the program's life (TInstanceLock); and the mail folder
// in that, the innermost. Every path at or below a held folder's name is
// reached through the descriptor of the folder as it was held, not by the
// name: what the program reads and writes stays in the folder it held
// wherever that folder is moved meanwhile (a sync tool moving it aside, its
// parent renamed), and whatever is put at the name afterwards (an empty
// folder, a copy, a link to one, a mount over it) gets nothing from this
// program. In a folder deleted meanwhile nothing can be made any more:
// nothing appears again at the name, and what is still written into the
// files held open goes with them.
//
// The layer's file calls take their paths through TFolderPath (the system's
// *at calls). A library that opens a file itself (the loader, the toolkit's
// sound player) is handed TFolderPath::Openable() by the layer; code above
// the layer reads and writes through the layer's calls (platform/FileSystem).
#include <memory>
#include <string>

namespace platform {

struct THeldFolder;

// Holds the folder of that name (as the program names it: a path below it
// starts with it and a "/"; spelled as LexicalPath spells it, whatever
// doubled or trailing "/", "." or ".." the name given has) through a copy of
// the descriptor, which stays open until the hold is let go; a hold of that
// name made before is let go. Several folders may be held, one inside
// another (the program folder, the data folder in it and the mail folder in
// that): a path is reached through the innermost one it is at or below.
void HoldFolder(const std::string& folder, int descriptor);
// Lets go of every folder held.
void LetGoHeldFolder();

// What became of a held folder since it was held: the one place that asks
// its name and its descriptor, for every folder the program holds.
struct THeldFolderPlace {
    enum TKind {
        // Its name leads to it; also while nothing is held under the name,
        // and when the name cannot be looked up for another cause than its
        // absence (no answer is not a move).
        InPlace,
        // Its name no longer leads to it (moved aside, its parent renamed,
        // another folder or a link put at its name), and `now` does: a name
        // the system gives its descriptor, looked at and found to be it.
        Moved,
        // No longer linked anywhere.
        Deleted,
        // Neither its name nor any name a look can check leads to it: a
        // mount over its name, a file system detached lazily (whose names
        // the system gives relative to a root nobody reaches).
        Unreachable,
    };
    TKind kind = InPlace;
    // The name it was held under.
    std::string name;
    // Moved: where it is now.
    std::string now;
};
// The held folder of that name, however it is spelled ("a//b/" asks about
// the folder held as "a/b").
THeldFolderPlace HeldFolderPlace(const std::string& folder);
// The name that leads to the open file or folder now: the one the system
// gives its descriptor, looked at and found to be it; "" when no name a look
// can check leads to it (deleted, under a mount, on a file system detached).
std::string NameLeadingTo(int fd);
// The name the system gives an open descriptor of this process
// ("/proc/self/fd/N"): opened by name, it reaches that very file or folder.
std::string DescriptorName(int fd);

class TFolderPath {
public:
    // An absolute path is first spelled lexically: "." and ".." taken by
    // their letters ("Data/Mail/../x" is "Data/x"), so a name that stays
    // below a held folder goes through it and one that climbs out of every
    // held folder is one outside them.
    explicit TFolderPath(const std::string& path);
    // The folder the name is relative to (AT_FDCWD for a path outside every
    // held folder) and the name; "." for the held folder itself.
    int Dir() const { return dir_; }
    const char* Name() const { return name_.c_str(); }
    // A name that reaches the same file when opened by name in this process:
    // through /proc/self/fd below the held folder, else the path itself.
    // Good as long as this object lives.
    std::string Openable() const;

private:
    std::shared_ptr<const THeldFolder> hold_;  // keeps the descriptor open while the name is used
    int dir_;
    std::string name_;
    std::string path_;
};

}  // namespace platform
