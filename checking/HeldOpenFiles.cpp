#include "checking/HeldOpenFiles.h"

#include <cassert>
#include <exception>

#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "platform/Hooks.h"
#include "records/DataFile.h"
#include "records/UidlFile.h"

using filtering::TFiltersFile;
using filtering::TInboxFile;

using records::TOpenFailuresToCaller;
using records::TUidlFile;

namespace checking {

namespace {
// Opens one file ahead of the worker; one that cannot be opened (or whose
// repair raises) stays closed, and the worker meets and tells the failure.
template <typename TFile, typename... TArgs>
std::unique_ptr<TFile> OpenAhead(TArgs... args) {
    TOpenFailuresToCaller toCaller;
    try {
        return std::make_unique<TFile>(args...);
    } catch (const std::exception&) {
        return nullptr;
    }
}
}  // namespace

THeldOpenFiles::THeldOpenFiles(int32_t accountId) {
    assert(platform::IsMainThread());
    filters_ = OpenAhead<TFiltersFile>();
    if (accountId == -1) return;
    inbox_ = OpenAhead<TInboxFile>(accountId);
    uidls_ = OpenAhead<TUidlFile>(accountId, false);
}

THeldOpenFiles::~THeldOpenFiles() { assert(platform::IsMainThread()); }

}  // namespace checking
