#include "platform/HeldFolder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {

struct THeldFolder {
    std::string folder;
    int fd = -1;
    THeldFolder(std::string name, int descriptor) : folder(std::move(name)), fd(descriptor) {}
    // The last name made through a hold let go meanwhile may close it right
    // after its call: the call's errno stays for its caller.
    ~THeldFolder() {
        if (fd < 0) return;
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    THeldFolder(const THeldFolder&) = delete;
    THeldFolder& operator=(const THeldFolder&) = delete;
};

namespace {

std::mutex holdMutex;
// The folders held, the first first. Shared with every TFolderPath made
// while they were held: a hold let go (or replaced) closes its descriptor
// once the last name made through it is done.
std::vector<std::shared_ptr<const THeldFolder>> holds;

// The innermost held folder the path is at or below: the one of the longest name.
std::shared_ptr<const THeldFolder> HoldOf(const std::string& path) {
    std::lock_guard lock(holdMutex);
    std::shared_ptr<const THeldFolder> found;
    for (const auto& hold : holds) {
        const std::string& name = hold->folder;
        if (path.compare(0, name.size(), name) != 0) continue;
        if (path.size() > name.size() && path[name.size()] != '/') continue;  // "Data2" beside "Data"
        if (!found || name.size() > found->folder.size()) found = hold;
    }
    return found;
}

}  // namespace

void HoldFolder(const std::string& folder, int descriptor) {
    const int copy = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    if (copy < 0) return;
    auto hold = std::make_shared<const THeldFolder>(LexicalPath(folder), copy);
    std::shared_ptr<const THeldFolder> old;
    std::lock_guard lock(holdMutex);
    for (auto& held : holds) {
        if (held->folder != hold->folder) continue;
        old = std::exchange(held, std::move(hold));
        return;
    }
    holds.push_back(std::move(hold));
}

void LetGoHeldFolder() {
    std::vector<std::shared_ptr<const THeldFolder>> old;
    std::lock_guard lock(holdMutex);
    old.swap(holds);
}

namespace {
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

std::string DescriptorName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string NameLeadingTo(int fd) {
    // The name the system gives the descriptor is only a clue: on a file
    // system detached lazily (and mounted again over the same layers) it is
    // relative to a root nobody reaches, a mount may cover it, and a deleted
    // file's "(deleted)" name leads elsewhere or nowhere. It is taken only
    // when a look at it finds this very file.
    char buffer[PATH_MAX];
    const std::string self = DescriptorName(fd);
    const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0 || buffer[0] != '/') return {};
    std::string now(buffer, static_cast<size_t>(n));
    struct stat held {}, there {};
    if (::fstat(fd, &held) != 0 || ::stat(now.c_str(), &there) != 0 || !SameFile(there, held)) return {};
    return now;
}

THeldFolderPlace HeldFolderPlace(const std::string& folder) {
    THeldFolderPlace place;
    // Spelled as the holds are: "a//b/" is the folder held as "a/b".
    place.name = LexicalPath(folder);
    // The folder held under that name itself, not one it lies below.
    std::shared_ptr<const THeldFolder> hold = HoldOf(place.name);
    if (hold && hold->folder != place.name) hold.reset();
    struct stat held {}, named {};
    if (!hold || ::fstat(hold->fd, &held) != 0) return place;
    if (::stat(place.name.c_str(), &named) == 0) {
        if (SameFile(named, held)) return place;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        return place;
    }
    if (held.st_nlink == 0) {
        place.kind = THeldFolderPlace::Deleted;
        return place;
    }
    // Another name leads to it: moved.
    if (std::string now = NameLeadingTo(hold->fd); !now.empty() && now != place.name) {
        place.kind = THeldFolderPlace::Moved;
        place.now = std::move(now);
        return place;
    }
    place.kind = THeldFolderPlace::Unreachable;
    return place;
}

TFolderPath::TFolderPath(const std::string& path) : dir_(AT_FDCWD), name_(path), path_(path) {
    // A name with "." or ".." in it is taken lexically first: one that stays
    // at or below a held folder goes through it, whatever is at the names it
    // passes; one that climbs out of every held folder is one outside them.
    const std::string normal = LexicalPath(path);
    auto hold = HoldOf(normal);
    if (!hold) return;
    const size_t from = hold->folder.size() + (normal.size() > hold->folder.size() ? 1 : 0);
    name_ = from < normal.size() ? normal.substr(from) : std::string(".");
    dir_ = hold->fd;
    hold_ = std::move(hold);
}

std::string TFolderPath::Openable() const {
    if (!hold_) return path_;
    return DescriptorName(dir_) + "/" + name_;
}

}  // namespace platform
