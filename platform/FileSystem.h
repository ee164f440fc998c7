#pragma once
// Files and folders. Folders the program makes get mode 0700, files 0600:
// they hold scrambled passwords.
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// Every call here that takes a path reaches a path at or below a held folder
// (the program folder, the data folder in it, the mail folder in that)
// through that folder as it was held (platform/HeldFolder), and any other
// path by its name.

// The system's open (retried after EINTR) and stat (lstat with `follow`
// false) of a path in that way, for callers that need the descriptor or the
// stat itself; -1 or false with errno.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);
bool StatPath(const std::string& path, struct stat& st, bool follow = true);
// A new file (O_CREAT | O_EXCL with the flags, of that mode) whose name is
// the path with its last six characters, "XXXXXX", made random, as mkostemp
// does; the path is given the name made. The descriptor, or -1 with errno.
int CreateUniqueFile(std::string& path, int flags, mode_t mode);

bool FileExists(const std::string& path);        // a regular file (or link to one)
bool DirectoryExists(const std::string& path);
// Either of the two, with one look at the path.
bool FileOrDirectoryExists(const std::string& path);
bool CreateDir(const std::string& path);          // one level, mode 0700
// Every missing level, mode 0700, each one's entry synced in the folder it
// was made in; errno on failure.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RemoveDir(const std::string& path);          // an empty folder
// Renames over an existing file (atomic on one file system).
bool RenameFile(const std::string& from, const std::string& to);
// Copies the file's bytes to a new file (mode 0600), replacing an existing one
// atomically: the copy is written to a temporary file in the target's folder,
// flushed to disk and renamed over the target. The file's holes (and runs of
// zero bytes) stay holes in the copy. False leaves the target as it was.
[[nodiscard]] bool CopyFileReplacing(const std::string& from, const std::string& to);
// Writes the bytes to the file (mode 0600) in the same way, replacing an
// existing one atomically. False leaves the file as it was.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, const std::string& bytes);
// Creates a new empty file of a name nobody else can have chosen (mode 0600)
// in the folder, its name the prefix and six random characters; its path, or
// "" when none could be made.
std::string CreatePrivateTempFile(const std::string& folder, const std::string& prefix);
int64_t FileSize(const std::string& path);        // -1 when missing
// The bytes a writer may still put on the file system of the folder (its
// free space, less what the system keeps back for itself), asked of the
// folder as reached (a held one by its descriptor); -1 when not known.
int64_t FreeSpace(const std::string& folder);
// What changes whenever a file's bytes do: its size, its modification and
// change times (in nanoseconds) and its identity (device and inode; a file
// put in its place has another).
struct TFileStamp {
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TFileStamp&) const = default;
};
// False when the file cannot be looked at.
bool ReadFileStamp(const std::string& path, TFileStamp& stamp);
// The whole of a file. False with the errno in `error` when it cannot be
// read (ENOENT when there is nothing of that name, EISDIR for a folder).
bool ReadWholeFile(const std::string& path, std::string& bytes, int& error);
// Names (not paths) of the regular files in a folder, dot-files included.
std::vector<std::string> ListFiles(const std::string& folder);
// The file name's extension with its dot ("" when none).
std::string ExtractFileExt(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// The path without its trailing "/"s ("/" itself stays).
std::string WithoutTrailingSlashes(std::string path);
// The one spelling of a path that the held folders go by: an absolute path
// without ".", ".." and repeated or trailing "/", a ".." taking away the
// name before it as its letters say (not where a link on the way would
// lead; at "/" it stays there): "/a//b/../c/" is "/a/c". Any other path
// only loses its trailing "/"s.
std::string LexicalPath(const std::string& path);
// Canonical absolute form of a path, for comparing names: symbolic links
// resolved as far as the path exists, except at or below a held folder,
// whose names are spelled lexically as held and never looked up. "" for an
// empty name.
std::string ExpandFileName(const std::string& path);

// The name that leads to the file now, for a program that opens it itself
// (the desktop's browser): the file reached as the calls above reach it
// (through its folder as held), named as the system names it from its
// descriptor, and that name looked at and found to lead to the same file.
// "" when there is no such file or no name leads to it (deleted, or in a
// place with no name here).
std::string PathNow(const std::string& path);

// Writes the whole of the bytes to the open file; false when a write failed.
[[nodiscard]] bool WriteWhole(int fd, const std::string& bytes);
// Reads size bytes at offset of the open file; false when a read failed or
// the file ended before them.
[[nodiscard]] bool ReadWholeAt(int fd, int64_t offset, void* bytes, size_t size);

// A file without a name in a folder, written before the name it is to have
// is known (on another thread, say): LinkAs gives it the name; one never
// named goes with the object and leaves nothing behind, also after a crash.
class TUnnamedFile {
public:
    // At most this many are held open in the process at a time, so that
    // descriptors stay free for everything else; Write refuses more.
    static constexpr int kMaxOpen = 128;

    TUnnamedFile() = default;
    ~TUnnamedFile() { Close(); }
    TUnnamedFile(TUnnamedFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TUnnamedFile& operator=(TUnnamedFile&& other) noexcept;
    TUnnamedFile(const TUnnamedFile&) = delete;
    TUnnamedFile& operator=(const TUnnamedFile&) = delete;

    // A new file (mode 0600) in the folder holding the bytes; false when the
    // folder, the file system or the disk does not allow it, or kMaxOpen are
    // open already.
    [[nodiscard]] bool Write(const std::string& folder, const std::string& bytes);
    bool Written() const { return fd_ >= 0; }
    // Names the written file and lets it go; false when there is something
    // of that name already, the name cannot be made or the file turns out
    // not to be written whole (nothing of that name is then left behind by it).
    [[nodiscard]] bool LinkAs(const std::string& path);

private:
    void Close();
    int fd_ = -1;
};

}  // namespace platform

namespace platform {
// Creates an empty file (mode 0600) when none of that name exists; false when
// it could not be made (an existing file counts as success).
[[nodiscard]] bool CreateEmptyFileIfMissing(const std::string& path);
}  // namespace platform
