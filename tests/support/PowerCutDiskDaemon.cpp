// A file system for the tests that holds apart what a disk has and what was
// written since, as Linux's page cache over a disk does, so that a test can
// see what is on the disk after a power cut.
//
// Per file it keeps the bytes now and the durable bytes, and which 4096-byte
// pages were written since the last sync. Every write() reaches it at once
// (no writeback cache) while the kernel keeps its page cache across opens, as
// above a real disk. A successful fsync makes the file's bytes and size
// durable; a failed one (armed through the control socket) returns its errno
// and, as Linux does, marks the written pages clean without writing them:
// they are forgotten here (a read from here gives the durable bytes), though
// the kernel's cache may still show them. A folder's names become durable
// when the folder is synced. The cut writes the durable tree out into a
// folder, as the disk after a power cut, and the file system answers EIO from
// then on.
//
//   mailkeep_power_cut_disk <mount point> <control socket> [<seed folder>]
//
// The control socket takes one command a connection and answers, then closes:
//   ping                            ok
//   fail <errno> <count> <pattern>  the next <count> syncs (every one when
//                                   count < 0) of a path that the pattern
//                                   names (see Matches) fail with errno
//   clear                           no sync fails from now on
//   syncs                           "<ok> <failed> <path>" a line, a line a path
//   cut <tear 0|1> <folder>         writes the disk into <folder>; with tear,
//                                   the first half of each page written since
//                                   the last sync reaches it too
// Paths are the mount's own, from "/" (the root folder).
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint64_t kPage = 4096;

struct TNode {
    bool folder = false;
    mode_t mode = 0;
    // A file's bytes now and on the disk; the pages of `live` written since
    // the last sync. Outside those pages the two agree.
    std::string live, durable;
    std::set<uint64_t> dirty;
    // A folder's names now and on the disk.
    std::map<std::string, fuse_ino_t> entries, durableEntries;
    // Where its last name is, for the paths that failures match.
    fuse_ino_t parent = 0;
    std::string name;
    // It lives while the kernel knows it, a name (now or on the disk) leads
    // to it or a file of it is open.
    uint64_t lookups = 0;
    int names = 0, durableNames = 0, opens = 0;
    timespec atime{}, mtime{}, ctime{};
};

struct TFailure {
    std::string pattern;
    int error = EIO;
    int count = -1;  // < 0: every sync
};

std::mutex lock;
std::unordered_map<fuse_ino_t, TNode> nodes;
fuse_ino_t nextIno = FUSE_ROOT_ID + 1;
std::vector<TFailure> failures;
std::map<std::string, std::pair<int, int>> syncs;  // path: (ok, failed)
bool cut = false;

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

TNode* Find(fuse_ino_t ino) {
    auto it = nodes.find(ino);
    return it == nodes.end() ? nullptr : &it->second;
}

struct stat Attributes(fuse_ino_t ino, const TNode& node) {
    struct stat st {};
    st.st_ino = ino;
    st.st_mode = node.mode;
    // 0 once its last name is gone, as the program's checks of a removed
    // folder or file ask.
    st.st_nlink = node.folder ? (node.names > 0 ? 2 : 0) : static_cast<nlink_t>(node.names);
    st.st_uid = getuid();
    st.st_gid = getgid();
    st.st_size = node.folder ? 4096 : static_cast<off_t>(node.live.size());
    st.st_blksize = kPage;
    st.st_blocks = (st.st_size + 511) / 512;
    st.st_atim = node.atime;
    st.st_mtim = node.mtime;
    st.st_ctim = node.ctime;
    return st;
}

std::string Path(fuse_ino_t ino) {
    std::string path;
    for (int depth = 0; ino != FUSE_ROOT_ID && depth < 256; ++depth) {
        const TNode* node = Find(ino);
        if (!node) break;
        path = "/" + node->name + path;
        ino = node->parent;
    }
    return path.empty() ? "/" : path;
}

fuse_ino_t Make(fuse_ino_t parent, const std::string& name, mode_t mode) {
    const fuse_ino_t ino = nextIno++;
    TNode& node = nodes[ino];
    node.folder = S_ISDIR(mode);
    node.mode = mode;
    node.parent = parent;
    node.name = name;
    node.names = 1;
    node.atime = node.mtime = node.ctime = Now();
    TNode& folder = nodes[parent];
    folder.entries[name] = ino;
    folder.mtime = folder.ctime = node.mtime;
    return ino;
}

void MaybeFree(fuse_ino_t ino) {
    TNode* node = Find(ino);
    if (!node || ino == FUSE_ROOT_ID || node->lookups || node->names > 0 || node->durableNames > 0 || node->opens)
        return;
    const auto held = std::move(node->durableEntries);
    nodes.erase(ino);
    for (const auto& [name, child] : held) {
        if (TNode* c = Find(child)) --c->durableNames;
        MaybeFree(child);
    }
}

void MarkDirty(TNode& node, uint64_t from, uint64_t to) {
    for (uint64_t page = from / kPage; page * kPage < to; ++page) node.dirty.insert(page);
}

void Resize(TNode& node, uint64_t size) {
    const uint64_t old = node.live.size();
    if (size == old) return;
    node.live.resize(size, '\0');
    MarkDirty(node, std::min(old, size), std::max(old, size));
}

// The file's pages as the disk has them: what was written since the last
// sync is forgotten.
void Forget(TNode& node) {
    for (uint64_t page : node.dirty) {
        const uint64_t start = page * kPage;
        for (uint64_t at = start; at < start + kPage && at < node.live.size(); ++at)
            node.live[at] = at < node.durable.size() ? node.durable[at] : '\0';
    }
    node.dirty.clear();
}

void MakeNamesDurable(TNode& folder) {
    const auto old = std::move(folder.durableEntries);
    folder.durableEntries = folder.entries;
    for (const auto& [name, child] : folder.durableEntries) ++nodes[child].durableNames;
    for (const auto& [name, child] : old) {
        if (TNode* c = Find(child)) --c->durableNames;
        MaybeFree(child);
    }
}

// Whether an armed failure's pattern names the path: one that begins with
// "/" is the whole path (a "*" there takes in "/" too: "/Mail/*" is all
// below that folder), any other its last names ("Inbox*.dat", "Mail/Uidl1.dat").
bool Matches(const std::string& pattern, const std::string& path) {
    if (pattern.empty() || pattern[0] == '/') return fnmatch(pattern.c_str(), path.c_str(), 0) == 0;
    size_t from = path.size();
    for (auto names = std::count(pattern.begin(), pattern.end(), '/') + 1; names > 0; --names) {
        if (from == 0) return false;  // fewer names than the pattern
        from = path.rfind('/', from - 1);
    }
    return fnmatch(pattern.c_str(), path.c_str() + from + 1, FNM_PATHNAME) == 0;
}

// A sync of a file or a folder: 0 or the errno of an armed failure.
int Sync(fuse_ino_t ino, TNode& node) {
    const std::string path = Path(ino);
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (!Matches(it->pattern, path)) continue;
        const int error = it->error;
        if (it->count > 0 && --it->count == 0) failures.erase(it);
        ++syncs[path].second;
        if (!node.folder) Forget(node);
        return error;
    }
    ++syncs[path].first;
    if (node.folder) {
        MakeNamesDurable(node);
    } else {
        node.durable = node.live;
        node.dirty.clear();
    }
    return 0;
}

// --- The disk after the cut -------------------------------------------------

std::string OnDisk(const TNode& node, bool tear) {
    std::string bytes = node.durable;
    if (!tear) return bytes;
    for (uint64_t page : node.dirty) {
        const uint64_t start = page * kPage;
        const uint64_t end = std::min<uint64_t>(start + kPage / 2, node.live.size());
        if (end <= start) continue;
        if (bytes.size() < end) bytes.resize(end, '\0');
        std::copy(node.live.begin() + start, node.live.begin() + end, bytes.begin() + start);
    }
    return bytes;
}

bool WriteOut(const TNode& folder, const std::string& at, bool tear, int depth, std::string& error) {
    if (depth > 64) return true;  // folders moved into each other between syncs
    for (const auto& [name, ino] : folder.durableEntries) {
        const TNode* node = Find(ino);
        if (!node) continue;
        const std::string path = at + "/" + name;
        if (node->folder) {
            if (mkdir(path.c_str(), 0700) != 0 || !WriteOut(*node, path, tear, depth + 1, error) ||
                chmod(path.c_str(), node->mode & 07777) != 0) {
                if (error.empty()) error = path + ": " + std::strerror(errno);
                return false;
            }
            continue;
        }
        if (!S_ISREG(node->mode)) {
            const bool made = S_ISLNK(node->mode) ? symlink(node->durable.c_str(), path.c_str()) == 0
                                                  : mknod(path.c_str(), node->mode, 0) == 0;
            if (!made) {
                error = path + ": " + std::strerror(errno);
                return false;
            }
            continue;
        }
        const std::string bytes = OnDisk(*node, tear);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, node->mode & 07777);
        bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  fchmod(fd, node->mode & 07777) == 0;
        if (fd >= 0 && close(fd) != 0) ok = false;
        if (!ok) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// --- The seed ---------------------------------------------------------------

bool Load(fuse_ino_t into, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool ok = true;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
        const fuse_ino_t ino = Make(into, name, st.st_mode);
        TNode& node = nodes[ino];
        node.mtime = st.st_mtim;
        if (S_ISDIR(st.st_mode)) {
            ok = Load(ino, path) && ok;
        } else if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = readlink(path.c_str(), target.data(), target.size());
            ok = n > 0 && ok;
            node.live = node.durable = target.substr(0, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        } else {
            FILE* in = fopen(path.c_str(), "rb");
            if (!in) {
                ok = false;
                continue;
            }
            char buffer[65536];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) node.live.append(buffer, n);
            fclose(in);
            node.durable = node.live;
        }
    }
    closedir(dir);
    MakeNamesDurable(nodes[into]);
    return ok;
}

// --- The file system's operations ------------------------------------------

// Each operation holds the model's lock, and fails with EIO after the cut.
#define ENTER(req)                                     \
    std::lock_guard<std::mutex> guard(lock);           \
    if (cut) {                                         \
        fuse_reply_err(req, EIO);                      \
        return;                                        \
    }

void ReplyEntry(fuse_req_t req, fuse_ino_t ino) {
    TNode& node = nodes[ino];
    fuse_entry_param e{};
    e.ino = ino;
    e.generation = 1;
    e.attr = Attributes(ino, node);
    e.attr_timeout = 0;
    e.entry_timeout = 0;
    if (fuse_reply_entry(req, &e) == 0) ++node.lookups;
}

// The folder's entry `name`, 0 when there is none.
fuse_ino_t Child(fuse_ino_t parent, const char* name) {
    const TNode* folder = Find(parent);
    if (!folder) return 0;
    auto it = folder->entries.find(name);
    return it == folder->entries.end() ? 0 : it->second;
}

void Init(void*, fuse_conn_info* conn) {
    // Write-through, and the kernel's cached pages kept until they are
    // dropped: neither a write of ours nor a new time stamp empties them.
    conn->want &= ~(FUSE_CAP_WRITEBACK_CACHE | FUSE_CAP_AUTO_INVAL_DATA);
    if (conn->capable & FUSE_CAP_EXPLICIT_INVAL_DATA) conn->want |= FUSE_CAP_EXPLICIT_INVAL_DATA;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    ENTER(req);
    const fuse_ino_t ino = Child(parent, name);
    if (!ino) return (void)fuse_reply_err(req, ENOENT);
    ReplyEntry(req, ino);
}

void ForgetIno(fuse_req_t req, fuse_ino_t ino, uint64_t count) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (TNode* node = Find(ino)) {
            node->lookups -= std::min(node->lookups, count);
            MaybeFree(ino);
        }
    }
    fuse_reply_none(req);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    ENTER(req);
    const TNode* node = Find(ino);
    if (!node) return (void)fuse_reply_err(req, ENOENT);
    const struct stat st = Attributes(ino, *node);
    fuse_reply_attr(req, &st, 0);
}

void SetAttr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int set, fuse_file_info*) {
    ENTER(req);
    TNode* node = Find(ino);
    if (!node) return (void)fuse_reply_err(req, ENOENT);
    const timespec now = Now();
    if (set & FUSE_SET_ATTR_MODE) node->mode = (node->mode & S_IFMT) | (attr->st_mode & 07777);
    if (set & FUSE_SET_ATTR_SIZE) {
        if (node->folder) return (void)fuse_reply_err(req, EISDIR);
        Resize(*node, static_cast<uint64_t>(attr->st_size));
        node->mtime = now;
    }
    if (set & FUSE_SET_ATTR_ATIME) node->atime = attr->st_atim;
    if (set & FUSE_SET_ATTR_ATIME_NOW) node->atime = now;
    if (set & FUSE_SET_ATTR_MTIME) node->mtime = attr->st_mtim;
    if (set & FUSE_SET_ATTR_MTIME_NOW) node->mtime = now;
    node->ctime = now;
    const struct stat st = Attributes(ino, *node);
    fuse_reply_attr(req, &st, 0);
}

void MakeFolder(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
    ENTER(req);
    if (!Find(parent)) return (void)fuse_reply_err(req, ENOENT);
    if (Child(parent, name)) return (void)fuse_reply_err(req, EEXIST);
    ReplyEntry(req, Make(parent, name, S_IFDIR | (mode & 07777)));
}

// Takes the name away; the node stays while anything else holds it.
void Drop(fuse_ino_t parent, const std::string& name) {
    TNode& folder = nodes[parent];
    const fuse_ino_t ino = folder.entries[name];
    folder.entries.erase(name);
    folder.mtime = folder.ctime = Now();
    --nodes[ino].names;
    MaybeFree(ino);
}

void Unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    ENTER(req);
    const fuse_ino_t ino = Child(parent, name);
    if (!ino) return (void)fuse_reply_err(req, ENOENT);
    if (nodes[ino].folder) return (void)fuse_reply_err(req, EISDIR);
    Drop(parent, name);
    fuse_reply_err(req, 0);
}

void RemoveFolder(fuse_req_t req, fuse_ino_t parent, const char* name) {
    ENTER(req);
    const fuse_ino_t ino = Child(parent, name);
    if (!ino) return (void)fuse_reply_err(req, ENOENT);
    if (!nodes[ino].folder) return (void)fuse_reply_err(req, ENOTDIR);
    if (!nodes[ino].entries.empty()) return (void)fuse_reply_err(req, ENOTEMPTY);
    Drop(parent, name);
    fuse_reply_err(req, 0);
}

void Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
            unsigned int flags) {
    ENTER(req);
    const fuse_ino_t ino = Child(parent, name);
    if (!ino || !Find(newParent)) return (void)fuse_reply_err(req, ENOENT);
    const fuse_ino_t target = Child(newParent, newName);
    if (target == ino) return (void)fuse_reply_err(req, 0);
    if ((flags & RENAME_NOREPLACE) && target) return (void)fuse_reply_err(req, EEXIST);
    if (flags & RENAME_EXCHANGE) {
        if (!target) return (void)fuse_reply_err(req, ENOENT);
        nodes[parent].entries[name] = target;
        nodes[newParent].entries[newName] = ino;
        std::swap(nodes[ino].parent, nodes[target].parent);
        std::swap(nodes[ino].name, nodes[target].name);
        return (void)fuse_reply_err(req, 0);
    }
    if (target) {
        const TNode& t = nodes[target];
        if (t.folder && !nodes[ino].folder) return (void)fuse_reply_err(req, EISDIR);
        if (!t.folder && nodes[ino].folder) return (void)fuse_reply_err(req, ENOTDIR);
        if (t.folder && !t.entries.empty()) return (void)fuse_reply_err(req, ENOTEMPTY);
        ++nodes[ino].names;  // held while the target's name goes
        Drop(newParent, newName);
        --nodes[ino].names;
    }
    nodes[parent].entries.erase(name);
    nodes[newParent].entries[newName] = ino;
    TNode& node = nodes[ino];
    node.parent = newParent;
    node.name = newName;
    node.ctime = nodes[parent].mtime = nodes[newParent].mtime = Now();
    fuse_reply_err(req, 0);
}

void Link(fuse_req_t req, fuse_ino_t ino, fuse_ino_t newParent, const char* newName) {
    ENTER(req);
    TNode* node = Find(ino);
    if (!node || !Find(newParent)) return (void)fuse_reply_err(req, ENOENT);
    if (node->folder) return (void)fuse_reply_err(req, EPERM);
    if (Child(newParent, newName)) return (void)fuse_reply_err(req, EEXIST);
    nodes[newParent].entries[newName] = ino;
    ++node->names;
    node->ctime = Now();
    ReplyEntry(req, ino);
}

// A symbolic link's target is its bytes, there since it was made.
void MakeLink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name) {
    ENTER(req);
    if (!Find(parent)) return (void)fuse_reply_err(req, ENOENT);
    if (Child(parent, name)) return (void)fuse_reply_err(req, EEXIST);
    const fuse_ino_t ino = Make(parent, name, S_IFLNK | 0777);
    nodes[ino].live = nodes[ino].durable = target;
    ReplyEntry(req, ino);
}

// A pipe's or a socket's name (a plain file's when the kernel asks so).
void MakeNode(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t) {
    ENTER(req);
    if (!S_ISREG(mode) && !S_ISFIFO(mode) && !S_ISSOCK(mode)) return (void)fuse_reply_err(req, EPERM);
    if (!Find(parent)) return (void)fuse_reply_err(req, ENOENT);
    if (Child(parent, name)) return (void)fuse_reply_err(req, EEXIST);
    ReplyEntry(req, Make(parent, name, mode));
}

void ReadLink(fuse_req_t req, fuse_ino_t ino) {
    ENTER(req);
    const TNode* node = Find(ino);
    if (!node || !S_ISLNK(node->mode)) return (void)fuse_reply_err(req, node ? EINVAL : ENOENT);
    fuse_reply_readlink(req, node->live.c_str());
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    ENTER(req);
    TNode* node = Find(ino);
    if (!node) return (void)fuse_reply_err(req, ENOENT);
    if (fi->flags & O_TRUNC) Resize(*node, 0);
    ++node->opens;
    fi->keep_cache = 1;
    fi->direct_io = 0;
    if (fuse_reply_open(req, fi) != 0) --node->opens;
}

void Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
    ENTER(req);
    if (!Find(parent)) return (void)fuse_reply_err(req, ENOENT);
    if (Child(parent, name)) return (void)fuse_reply_err(req, EEXIST);
    const fuse_ino_t ino = Make(parent, name, S_IFREG | (mode & 07777));
    TNode& node = nodes[ino];
    fi->keep_cache = 1;
    fi->direct_io = 0;
    fuse_entry_param e{};
    e.ino = ino;
    e.generation = 1;
    e.attr = Attributes(ino, node);
    if (fuse_reply_create(req, &e, fi) == 0) {
        ++node.lookups;
        ++node.opens;
    }
}

void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
    ENTER(req);
    const TNode* node = Find(ino);
    if (!node) return (void)fuse_reply_err(req, ENOENT);
    const auto at = std::min<uint64_t>(static_cast<uint64_t>(off), node->live.size());
    const size_t n = std::min<uint64_t>(size, node->live.size() - at);
    fuse_reply_buf(req, node->live.data() + at, n);
}

void Write(fuse_req_t req, fuse_ino_t ino, const char* buf, size_t size, off_t off, fuse_file_info*) {
    ENTER(req);
    TNode* node = Find(ino);
    if (!node) return (void)fuse_reply_err(req, ENOENT);
    const auto at = static_cast<uint64_t>(off);
    const uint64_t old = node->live.size();
    if (node->live.size() < at + size) node->live.resize(at + size, '\0');
    std::memcpy(node->live.data() + at, buf, size);
    MarkDirty(*node, std::min(old, at), at + size);
    node->mtime = node->ctime = Now();
    fuse_reply_write(req, size);
}

void Release(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (TNode* node = Find(ino)) {
            --node->opens;
            MaybeFree(ino);
        }
    }
    fuse_reply_err(req, 0);
}

void FsyncAny(fuse_req_t req, fuse_ino_t ino, int, fuse_file_info*) {
    ENTER(req);
    TNode* node = Find(ino);
    if (!node) return (void)fuse_reply_err(req, ENOENT);
    fuse_reply_err(req, Sync(ino, *node));
}

// A folder's entries as they were when it was opened, by the open's handle
// (the ones the kernel never lets go of go with the program).
using TListing = std::vector<std::pair<std::string, struct stat>>;
std::unordered_map<uint64_t, TListing> listings;
uint64_t nextListing = 1;

void OpenFolder(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    ENTER(req);
    const TNode* folder = Find(ino);
    if (!folder) return (void)fuse_reply_err(req, ENOENT);
    struct stat self {};
    self.st_ino = ino;
    self.st_mode = S_IFDIR;
    TListing listing{{".", self}, {"..", self}};
    for (const auto& [name, child] : folder->entries) listing.emplace_back(name, Attributes(child, nodes[child]));
    fi->fh = nextListing++;
    listings[fi->fh] = std::move(listing);
    if (fuse_reply_open(req, fi) != 0) listings.erase(fi->fh);
}

void ReadFolder(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi) {
    ENTER(req);
    const auto it = listings.find(fi->fh);
    if (it == listings.end()) return (void)fuse_reply_err(req, EBADF);
    const TListing& listing = it->second;
    std::vector<char> buffer(size);
    size_t used = 0;
    for (auto i = static_cast<size_t>(off); i < listing.size(); ++i) {
        const auto& [name, st] = listing[i];
        const size_t n = fuse_add_direntry(req, buffer.data() + used, size - used, name.c_str(), &st,
                                           static_cast<off_t>(i + 1));
        if (n > size - used) break;
        used += n;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void ReleaseFolder(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    {
        std::lock_guard<std::mutex> guard(lock);
        listings.erase(fi->fh);
    }
    fuse_reply_err(req, 0);
}

void StatFs(fuse_req_t req, fuse_ino_t) {
    ENTER(req);
    uint64_t used = 0;
    for (const auto& [ino, node] : nodes) used += (node.live.size() + kPage - 1) / kPage;
    struct statvfs st {};
    st.f_bsize = st.f_frsize = kPage;
    st.f_blocks = 1 << 20;  // 4 GiB
    st.f_bfree = st.f_bavail = st.f_blocks - std::min<uint64_t>(used, st.f_blocks);
    st.f_files = 1 << 20;
    st.f_ffree = st.f_favail = st.f_files - std::min<uint64_t>(nodes.size(), st.f_files);
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

// --- Control ----------------------------------------------------------------

std::string Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::lock_guard<std::mutex> guard(lock);
    if (verb == "ping") return "ok\n";
    if (verb == "fail") {
        TFailure failure;
        if (!(in >> failure.error >> failure.count)) return "error: fail <errno> <count> <pattern>\n";
        std::getline(in >> std::ws, failure.pattern);
        failures.push_back(failure);
        return "ok\n";
    }
    if (verb == "clear") {
        failures.clear();
        return "ok\n";
    }
    if (verb == "syncs") {
        std::string out;
        for (const auto& [path, counts] : syncs)
            out += std::to_string(counts.first) + " " + std::to_string(counts.second) + " " + path + "\n";
        return out;
    }
    if (verb == "cut") {
        int tear = 0;
        std::string folder;
        in >> tear;
        std::getline(in >> std::ws, folder);
        if (folder.empty()) return "error: cut <tear 0|1> <folder>\n";
        cut = true;
        std::string error;
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "error: " + folder + ": " + std::strerror(errno) + "\n";
        if (!WriteOut(nodes[FUSE_ROOT_ID], folder, tear != 0, 0, error)) return "error: " + error + "\n";
        return "ok\n";
    }
    return "error: unknown command\n";
}

void Serve(int listener) {
    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::string line;
        char c;
        while (read(client, &c, 1) == 1 && c != '\n') line += c;
        const std::string reply = Command(line);
        for (size_t sent = 0; sent < reply.size();) {
            const ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        close(client);
    }
}

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path.c_str());
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    // The test that started it may end without stopping it: the mount goes
    // with the test.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <mount point> <control socket> [<seed folder>]\n", argv[0]);
        return 2;
    }
    TNode& root = nodes[FUSE_ROOT_ID];
    root.folder = true;
    root.mode = S_IFDIR | 0755;
    root.names = 1;
    root.atime = root.mtime = root.ctime = Now();
    if (argc == 4) {
        struct stat st {};
        if (stat(argv[3], &st) != 0 || !S_ISDIR(st.st_mode) || !Load(FUSE_ROOT_ID, argv[3])) {
            std::fprintf(stderr, "cannot read the seed folder %s\n", argv[3]);
            return 1;
        }
        nodes[FUSE_ROOT_ID].mode = S_IFDIR | (st.st_mode & 07777);
    }

    fuse_lowlevel_ops ops{};
    ops.init = Init;
    ops.lookup = Lookup;
    ops.forget = ForgetIno;
    ops.getattr = GetAttr;
    ops.setattr = SetAttr;
    ops.mkdir = MakeFolder;
    ops.unlink = Unlink;
    ops.rmdir = RemoveFolder;
    ops.rename = Rename;
    ops.link = Link;
    ops.symlink = MakeLink;
    ops.mknod = MakeNode;
    ops.readlink = ReadLink;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.fsync = FsyncAny;
    ops.opendir = OpenFolder;
    ops.readdir = ReadFolder;
    ops.releasedir = ReleaseFolder;
    ops.fsyncdir = FsyncAny;
    ops.statfs = StatFs;
    // No flock, getlk or setlk: the kernel keeps the locks itself, as on a
    // local disk. No lseek: the kernel answers SEEK_DATA and SEEK_HOLE from
    // the size (all data, no holes).

    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    const char* const options[] = {argv[0], "-o", "fsname=mailkeep-power-cut,subtype=mailkeep,default_permissions"};
    for (const char* option : options) fuse_opt_add_arg(&args, option);
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    fuse_opt_free_args(&args);
    if (!session) return 1;
    if (fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, argv[1]) != 0) {
        std::fprintf(stderr, "cannot mount at %s\n", argv[1]);
        fuse_session_destroy(session);
        return 1;
    }
    const int listener = Listen(argv[2]);
    if (listener < 0) {
        std::fprintf(stderr, "cannot listen at %s: %s\n", argv[2], std::strerror(errno));
        fuse_session_unmount(session);
        fuse_session_destroy(session);
        return 1;
    }
    // The signals that end the loop reach the loop's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread control(Serve, listener);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    const int result = fuse_session_loop(session);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    shutdown(listener, SHUT_RDWR);
    control.join();
    close(listener);
    unlink(argv[2]);
    return result < 0 ? 1 : 0;
}
