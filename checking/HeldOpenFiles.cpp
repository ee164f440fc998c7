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
std::unique_ptr<TFile> OpenAhead(std::string& failure, TArgs... args) {
    TOpenFailuresToCaller toCaller;
    try {
        return std::make_unique<TFile>(args...);
    } catch (const std::exception& e) {
        failure = e.what();
        return nullptr;
    }
}
}  // namespace

THeldOpenFiles::THeldOpenFiles(int32_t accountId) {
    assert(platform::IsMainThread());
    std::string ignored;
    filters_ = OpenAhead<TFiltersFile>(ignored);
    if (accountId == -1) return;
    inbox_ = OpenAhead<TInboxFile>(ignored, accountId);
    uidls_ = OpenAhead<TUidlFile>(uidlFailure_, accountId, false);
}

THeldOpenFiles::~THeldOpenFiles() = default;

}  // namespace checking
