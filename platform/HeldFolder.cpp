#include "platform/HeldFolder.h"

#include <climits>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct THeldFolder {
    std::string folder;
    int fd = -1;
    THeldFolder(std::string name, int descriptor) : folder(std::move(name)), fd(descriptor) {}
    ~THeldFolder() {
        if (fd >= 0) ::close(fd);
    }
    THeldFolder(const THeldFolder&) = delete;
    THeldFolder& operator=(const THeldFolder&) = delete;
};

namespace {

std::mutex holdMutex;
// Shared with every TFolderPath made while it was held: a hold let go (or
// replaced) closes its descriptor once the last name made through it is done.
std::shared_ptr<const THeldFolder> held;

std::shared_ptr<const THeldFolder> CurrentHold() {
    std::lock_guard lock(holdMutex);
    return held;
}

std::string WithoutTrailingSlashes(std::string name) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

}  // namespace

void HoldFolder(const std::string& folder, int descriptor) {
    const int copy = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    auto hold = copy >= 0 ? std::make_shared<const THeldFolder>(WithoutTrailingSlashes(folder), copy) : nullptr;
    std::lock_guard lock(holdMutex);
    held = std::move(hold);
}

void LetGoHeldFolder() {
    std::shared_ptr<const THeldFolder> old;
    std::lock_guard lock(holdMutex);
    old.swap(held);
}

bool FolderHeld() { return CurrentHold() != nullptr; }

std::string HeldFolderName() {
    const auto hold = CurrentHold();
    return hold ? hold->folder : std::string();
}

std::string HeldFolderNow() {
    const auto hold = CurrentHold();
    if (!hold || HeldFolderDeleted()) return {};
    char buffer[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(hold->fd);
    const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0 || buffer[0] != '/') return {};
    return std::string(buffer, static_cast<size_t>(n));
}

bool HeldFolderDeleted() {
    const auto hold = CurrentHold();
    struct stat st {};
    return hold && ::fstat(hold->fd, &st) == 0 && st.st_nlink == 0;
}

TFolderPath::TFolderPath(const std::string& path) : dir_(AT_FDCWD), name_(path), path_(path) {
    auto hold = CurrentHold();
    if (!hold || path.compare(0, hold->folder.size(), hold->folder) != 0) return;
    const size_t rest = hold->folder.size();
    // The folder itself, or a path below it: never one that only starts
    // with the same letters ("Data2" beside "Data").
    if (path.size() > rest && path[rest] != '/') return;
    size_t from = rest;
    while (from < path.size() && path[from] == '/') ++from;
    name_ = from < path.size() ? path.substr(from) : std::string(".");
    dir_ = hold->fd;
    hold_ = std::move(hold);
}

std::string TFolderPath::Openable() const {
    if (!hold_) return path_;
    return "/proc/self/fd/" + std::to_string(dir_) + "/" + name_;
}

}  // namespace platform
