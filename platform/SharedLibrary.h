#pragma once
// Run-time binding of a shared library (a plug-in): load it by path, look up
// its entry points by name, unload it. Every symbol of the library is
// resolved when it loads, and its symbols stay private to it.
#include <string>

namespace platform {

class TSharedLibrary {
public:
    TSharedLibrary() = default;
    // Loads the library at the path (see Load).
    explicit TSharedLibrary(const std::string& path);
    // Unloads the library when one is loaded.
    ~TSharedLibrary();

    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;
    TSharedLibrary(TSharedLibrary&& other) noexcept;
    TSharedLibrary& operator=(TSharedLibrary&& other) noexcept;

    // Unloads what was loaded before, then loads the library at the path (a
    // path with a "/" names that file; give plug-ins by full path; one in a
    // held folder is loaded from the folder as held, platform/HeldFolder). False,
    // with the loader's error text, when it cannot be loaded.
    bool Load(const std::string& path);
    // Unloads the library; the process drops it once nothing else holds it.
    // Entry points looked up before must not be called afterwards.
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }

    // The address of the exported symbol; null (with an error text) when it
    // is not exported or no library is loaded.
    void* Symbol(const std::string& name);
    // The same, as a function pointer of the caller's type.
    template <class TFunction>
    TFunction Function(const std::string& name) {
        return reinterpret_cast<TFunction>(Symbol(name));
    }

    // The loader's text for the last failure of this object; empty when the
    // last operation succeeded.
    const std::string& ErrorText() const { return errorText_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string errorText_;
};

// Whether the library at the path is loaded in this process right now; it is
// not loaded by asking.
bool IsSharedLibraryLoaded(const std::string& path);

}  // namespace platform
