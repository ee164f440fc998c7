/*
 * Wraps dlopen, dlsym and dlclose around one owned handle, where a null handle_ means that nothing
 * is loaded. Load releases the previous library before it opens the next, Symbol looks names up
 * through the handle, and Unload or the destructor gives it back. They share errorText_, filled
 * from the loader right after a call fails and emptied when a load, a lookup or a real unload
 * succeeds.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/HeldFolder.h"

namespace platform {

namespace {
// dlerror hands out a pending text once and then forgets it, so this must run directly after the
// call that failed.
std::string LastLoaderError(const std::string& fallback) {
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}
}  // namespace

TSharedLibrary::TSharedLibrary(const std::string& path) { Load(path); }

TSharedLibrary::~TSharedLibrary() { Unload(); }

// Exchanging the handle for null leaves the source with nothing to close, so the library is closed
// once, by its new owner.
TSharedLibrary::TSharedLibrary(TSharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      errorText_(std::move(other.errorText_)) {}

TSharedLibrary& TSharedLibrary::operator=(TSharedLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        errorText_ = std::move(other.errorText_);
    }
    return *this;
}

bool TSharedLibrary::Load(const std::string& path) {
    Unload();
    path_ = path;
    errorText_.clear();
    if (path.empty()) {
        errorText_ = "No library file given";
        return false;
    }
    dlerror();
    // A library in a held folder is loaded from that folder as held, not
    // from whatever is at its name now.
    const TFolderPath at(path);
    handle_ = dlopen(at.Openable().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        errorText_ = LastLoaderError("Cannot load " + path);
        return false;
    }
    return true;
}

void TSharedLibrary::Unload() {
    if (!handle_) return;
    dlerror();
    if (dlclose(handle_) != 0)
        errorText_ = LastLoaderError("Cannot unload " + path_);
    else
        errorText_.clear();
    handle_ = nullptr;
}

void* TSharedLibrary::Symbol(const std::string& name) {
    if (!handle_) {
        errorText_ = "No library loaded";
        return nullptr;
    }
    // Drops an older error, so that a text read after dlsym belongs to this lookup. A symbol whose
    // address is itself null leaves no loader text and is reported with the fallback.
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (!address) {
        errorText_ = LastLoaderError("Symbol " + name + " not found in " + path_);
        return nullptr;
    }
    errorText_.clear();
    return address;
}

bool IsSharedLibraryLoaded(const std::string& path) {
    const TFolderPath at(path);
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, but that handle counts
    // as a reference and has to be closed again below.
    void* handle = dlopen(at.Openable().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        dlerror();
        return false;
    }
    dlclose(handle);
    return true;
}

}  // namespace platform
