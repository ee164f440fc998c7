#pragma once
// The files a worker opens, opened first on the main thread and held open
// until the worker is done with them (it lets them go on its own thread).
// The first opener of a file checks it, repairs it when damaged (copied
// aside and told), and for "Filters.dat" merges the user's "Filters.usr":
// with these held, that work and every notice and box it raises happen on
// the main thread, and a worker never opens a file first. A file that
// cannot be opened here is left to the worker, whose own open fails the
// same way and tells it where a check tells its errors.
#include <cstdint>
#include <memory>
#include <string>

namespace filtering {
class TFiltersFile;
class TInboxFile;
}  // namespace filtering

namespace records {
class TUidlFile;
}  // namespace records

namespace checking {

class THeldOpenFiles {
public:
    // Main thread. "Filters.dat" always; with an account id (not -1) also
    // that account's inbox and, after it (whose repair may pack it), its
    // UIDL store.
    explicit THeldOpenFiles(int32_t accountId = -1);
    // Any thread: the last closer marks the files closed cleanly.
    ~THeldOpenFiles();
    THeldOpenFiles(const THeldOpenFiles&) = delete;
    THeldOpenFiles& operator=(const THeldOpenFiles&) = delete;

    // Why the account's UIDL store could not be opened; "" when it was.
    const std::string& UidlStoreFailure() const { return uidlFailure_; }

private:
    std::unique_ptr<filtering::TFiltersFile> filters_;
    std::unique_ptr<filtering::TInboxFile> inbox_;
    std::unique_ptr<records::TUidlFile> uidls_;
    std::string uidlFailure_;
};

}  // namespace checking
