#pragma once
// Replacing a file in one step. The new contents go to a temporary file in the
// target's folder; Commit forces them to the disk, renames the temporary file
// over the target and forces the folder entry to the disk. Until Commit
// succeeds the target is as it was, and a temporary file that is not committed
// is removed (by Cancel or the destructor). Every write, the flush and the
// close are checked: a failure anywhere makes Commit fail. The test sync hook
// (platform/Stream.h) is asked for the file's sync with the target's name.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace platform {

struct TAtomicFileOptions {
    mode_t Mode = 0600;
    // A fixed name for the temporary file (an existing file of that name is
    // replaced), for callers whose recovery looks for it; empty for a unique
    // name beside the target.
    std::string TempName;
};

class TAtomicFile {
public:
    explicit TAtomicFile(std::string target, TAtomicFileOptions options = {});
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Makes the temporary file; false (with Error set) when it cannot be made.
    bool Open();
    // The temporary file, for a writer that opens it by name (its data reach
    // the disk through Commit all the same); a fixed name is kept even when
    // Open failed.
    const std::string& TempPath() const { return temp_; }
    [[nodiscard]] bool Write(const void* data, size_t size);
    [[nodiscard]] bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    // Bytes at an offset of the temporary file (what lies between stays a
    // hole), and its final size; for a copy that keeps the holes of a
    // sparse file.
    [[nodiscard]] bool WriteAt(const void* data, size_t size, off_t offset);
    [[nodiscard]] bool SetSize(off_t size);
    // Puts the written file in place of the target; false leaves the target
    // as it was and removes the temporary file.
    [[nodiscard]] bool Commit();
    void Cancel();
    // The errno of the first failure, 0 when none.
    int Error() const { return error_; }

private:
    void Fail(int code);

    std::string target_;
    TAtomicFileOptions options_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
};

// Forces the entries of the folder (a file made or renamed in it) to the
// disk, the folder reached as FileSystem reaches paths (through the held data
// folder below its name). The errno of the failure, 0 when it succeeded.
[[nodiscard]] int SyncFolder(const std::string& folder);
// Forces the data of these files to the disk, as the sync hook allows; a
// file that is gone is passed over (nothing names it any more). The errno
// of the first that failed (its path in `failed`, noted for the run), 0
// when all went through. The writes of all are started before the first is
// waited for, so the disk takes them in one go.
[[nodiscard]] int SyncFiles(const std::vector<std::string>& paths, std::string& failed);

// The files one piece of work saves into one folder, brought onto the disk
// together when the work commits. A few are synced one by one. Many, on a
// file system of the machine's own disk, go in one sync of that file system:
// one journal commit and one cache flush of the drive, in place of one per
// file. A file system that answers for its data elsewhere (FUSE, a network
// share) is never trusted with that: each file is synced there.
class TFilesToSync {
public:
    TFilesToSync() = default;
    ~TFilesToSync();
    TFilesToSync(const TFilesToSync&) = delete;
    TFilesToSync& operator=(const TFilesToSync&) = delete;

    // The folder, before the first file is written into it: a write-back
    // failure met on its file system from now on is told by the sync.
    void Watch(const std::string& folder);
    void Add(std::string path) { paths_.push_back(std::move(path)); }
    bool Empty() const { return paths_.empty(); }
    void Clear() { paths_.clear(); }
    // As SyncFiles, the files added so far. When the file system's sync
    // fails, `failed` names the file whose own sync fails then, or else the
    // folder (a failure of some other file of that disk).
    [[nodiscard]] int Sync(std::string& failed);

private:
    std::string folder_;
    int folderFd_ = -1;
    std::vector<std::string> paths_;
};

// Brings what the file system of the open folder holds onto the disk, where
// a TFilesToSync of that folder's many files would do so at its sync: a head
// start for that sync, whose outcome that sync tells.
void WriteOutFileSystem(int folderFd);
// Whether the folder's file system is one whose sync TFilesToSync takes in
// place of many files' own.
bool SyncsAsOne(const std::string& folder);

// The folder the path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);

// The whole job for bytes at hand: false (with *error set to the errno when
// asked) leaves the file as it was.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, const std::string& bytes, TAtomicFileOptions options = {},
                         int* error = nullptr);

}  // namespace platform
