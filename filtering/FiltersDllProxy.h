#pragma once
// The binding of the filter plug-in library ("Filters.so" in the program
// folder): one shared binding for the whole program, its two entry points
// looked up by name, and the call that asks it for a verdict on a message.
//
// A missing library, one that cannot be loaded, or a missing entry point
// means no plug-in: version 0 and no verdict, never an error. A judgement
// holds the shared binding while it asks the plug-in, so a release (an update
// replacing the library) unloads it only once that judgement returned; still,
// updates replace it only while no check runs, so that the next binding finds
// the old library gone.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/SharedLibrary.h"
#include "plugin/FilterDllMessage.h"

namespace filtering {

class TMessageRecord;
class TFilterMessageContext;

class TFiltersDllProxy {
public:
    // Binds FiltersDllPath().
    TFiltersDllProxy();
    // "Filters.so" in the data folder when an update installed one there,
    // else the one beside the executable.
    static std::string FiltersDllPath();
    // Binds the library at the path.
    explicit TFiltersDllProxy(const std::string& path);
    ~TFiltersDllProxy() = default;
    TFiltersDllProxy(const TFiltersDllProxy&) = delete;
    TFiltersDllProxy& operator=(const TFiltersDllProxy&) = delete;

    // Loads the library and looks up both entry points; what is missing stays null.
    void Bind(const std::string& path);

    bool IsLoaded() const { return module_.IsLoaded(); }
    bool HasFilterEntry() const { return filterEntry_ != nullptr; }
    // The library's version date and build; all 0 without the entry point.
    void GetVersion(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& build) const;
    // year * 1000000 + month * 10000 + day * 100 + build; 0 without the entry point.
    uint32_t GetVersionNumber() const;
    // MinDate for version 0, else the date of the number's first eight digits.
    platform::TDateTime GetVersionDate() const;
    // The library's answer; -1 (no verdict) without the entry point.
    int32_t CallFilterMessage(int32_t verdict, const TFilterDllMessage& message, char* reason,
                              uint16_t* recipients) const;

private:
    platform::TSharedLibrary module_;
    TGetFiltersDllVersionProc versionEntry_ = nullptr;
    TFilterMessageProc filterEntry_ = nullptr;
};

// The shared binding, made (binding the library present now) when there is none.
TFiltersDllProxy& GetFiltersDllProxy();
// The same, held: the library stays loaded while the holder keeps it, even
// past a release.
std::shared_ptr<TFiltersDllProxy> HoldFiltersDllProxy();
// Whether the shared binding is made and has the filter entry (nothing is
// bound here).
bool SharedFiltersDllJudges();
// Drops the shared binding; the library is unloaded as soon as no judgement
// holds it. Only while no check runs.
void ReleaseFiltersDllProxy();

// The record handed to the plug-in with the arrays it points to. The texts
// are the message's and the context's own; nothing else is copied.
struct TFilterDllMessageBuffers {
    TFilterDllMessage Record{};
    std::vector<TFilterDllTextPart> TextParts;
    std::vector<TFilterDllAttachment> Attachments;
};
// Fills the record from the message and its context (which makes the
// context's per-part texts).
void BuildFilterDllMessage(TFilterDllMessageBuffers& out, const TMessageRecord& message,
                           TFilterMessageContext& context);
void FreeFilterDllMessage(TFilterDllMessageBuffers& buffers);

// Asks the shared plug-in about the message. The verdict in the low byte
// (255: none); only the actions 0 to 5 count as a verdict, anything else the
// library answers is taken as none. With a verdict the reason is the
// library's text and the recipients what it wrote.
int32_t FilterMessageByDll(uint8_t verdict, const TMessageRecord& message, TFilterMessageContext& context,
                           std::string& reason, uint16_t& recipients);

}  // namespace filtering
