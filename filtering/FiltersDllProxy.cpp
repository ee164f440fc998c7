/*
 * Binds a filter plug-in library and puts messages before it through a plain C record.
 * FilterMessageByDll is the main path: it takes a hold on the shared binding, has the record
 * filled with pointers into the message and its context, makes the call and accepts the answer
 * only if it is a known action. The shared pointer is the only global state and changes only under
 * its lock; calls into the library run outside that lock, kept valid by the hold. The context's
 * texts must be prepared before the record is filled.
 */
#include "filtering/FiltersDllProxy.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "filtering/FilterMessageContext.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/MessageRecord.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "platform/Locks.h"

using records::AppInfo;
using records::FiltersDllFileName;
using records::MinDate;
using records::ParseDateYYYYMMDD;

namespace filtering {

TFiltersDllProxy::TFiltersDllProxy() { Bind(FiltersDllPath()); }

std::string TFiltersDllProxy::FiltersDllPath() {
    // An update installs its library in the data folder; until then the one
    // shipped beside the executable is used (the data folder is elsewhere
    // when the executable's folder cannot be written).
    std::string installed = AppInfo.Folder + FiltersDllFileName;
    if (platform::FileExists(installed)) return installed;
    return platform::ExtractFilePath(AppInfo.ExePath) + FiltersDllFileName;
}

TFiltersDllProxy::TFiltersDllProxy(const std::string& path) { Bind(path); }

// Both entries are cleared before the load, so a failed load leaves none from an earlier binding.
// They are looked up independently: a library may give a version yet no verdicts, or the reverse.
void TFiltersDllProxy::Bind(const std::string& path) {
    versionEntry_ = nullptr;
    filterEntry_ = nullptr;
    if (!module_.Load(path)) return;
    versionEntry_ = module_.Function<TGetFiltersDllVersionProc>(FILTER_DLL_GET_VERSION_NAME);
    filterEntry_ = module_.Function<TFilterMessageProc>(FILTER_DLL_FILTER_MESSAGE_NAME);
}

void TFiltersDllProxy::GetVersion(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& build) const {
    // Zeroed first, so the caller gets defined values even when there is no entry to call.
    year = 0;
    month = day = build = 0;
    if (versionEntry_) versionEntry_(&year, &month, &day, &build);
}

uint32_t TFiltersDllProxy::GetVersionNumber() const {
    uint16_t year;
    uint8_t month, day, build;
    GetVersion(year, month, day, build);
    // Two decimal digits each for month, day and build make newer versions compare higher: 2024,
    // 3, 15, build 2 gives 2024031502. A build above 99 would carry into the day.
    return static_cast<uint32_t>(year) * 1000000u + month * 10000u + day * 100u + build;
}

platform::TDateTime TFiltersDllProxy::GetVersionDate() const {
    uint32_t number = GetVersionNumber();
    if (number == 0) return MinDate;
    char text[16];
    // Padded to ten digits so that the date is the first eight: 2024031502 yields "20240315", and
    // the build is dropped.
    std::snprintf(text, sizeof text, "%010u", number);
    return ParseDateYYYYMMDD(std::string(text, 8));
}

int32_t TFiltersDllProxy::CallFilterMessage(int32_t verdict, const TFilterDllMessage& message, char* reason,
                                            uint16_t* recipients) const {
    if (!filterEntry_) return FILTER_DLL_NO_VERDICT;
    return filterEntry_(verdict, &message, reason, recipients);
}

namespace {

// Guards the pointer below, not the calls made through the binding.
platform::TMutex sharedProxyLock;
std::shared_ptr<TFiltersDllProxy> sharedProxy;

}  // namespace

// The library is loaded under the lock, so threads arriving together share one binding. A binding
// whose load failed is kept too: the file is not tried again until ReleaseFiltersDllProxy.
std::shared_ptr<TFiltersDllProxy> HoldFiltersDllProxy() {
    std::lock_guard<platform::TMutex> guard(sharedProxyLock);
    if (!sharedProxy) sharedProxy = std::make_shared<TFiltersDllProxy>();
    return sharedProxy;
}

// The temporary hold ends with this call, so the reference is good only until the shared binding
// is released. Code that may overlap a release must use HoldFiltersDllProxy.
TFiltersDllProxy& GetFiltersDllProxy() { return *HoldFiltersDllProxy(); }

bool SharedFiltersDllJudges() {
    std::lock_guard<platform::TMutex> guard(sharedProxyLock);
    return sharedProxy && sharedProxy->HasFilterEntry();
}

void ReleaseFiltersDllProxy() {
    // Declared outside the inner block so that it outlives the guard.
    std::shared_ptr<TFiltersDllProxy> released;
    {
        std::lock_guard<platform::TMutex> guard(sharedProxyLock);
        released.swap(sharedProxy);
    }
    // Unloaded here, outside the lock, unless a judgement still holds it.
}

// The record borrows its texts, so message, context and buffers must stay alive and unchanged
// until the plug-in has returned.
void BuildFilterDllMessage(TFilterDllMessageBuffers& out, const TMessageRecord& message,
                           TFilterMessageContext& context) {
    context.PrepareAllParts();
    TFilterDllMessage& record = out.Record;
    record = TFilterDllMessage{};
    record.Priority = message.priority;
    record.Date = message.messageDate;
    record.Size = message.size;
    record.HeaderLength = message.headerLength;
    record.TextPartCount = static_cast<uint16_t>(message.textParts.size());
    record.AttachmentCount = static_cast<uint16_t>(message.attachments.size());
    record.Header = message.header.c_str();
    record.HeaderLower = context.HeaderLower.c_str();
    record.Subject = context.Subject.c_str();
    record.SubjectLower = context.SubjectLower.c_str();

    out.TextParts.clear();
    for (size_t i = 0; i < message.textParts.size() && i < 0xFFFF; ++i) {
        const TTextPartInfo& part = message.textParts[i];
        const int index = static_cast<int>(i);
        // Starts all null, which is what a part without formatted texts keeps.
        TFilterDllTextPart element{};
        element.HeaderLength = part.headerLength;
        element.BodyLength = part.bodyLength;
        element.Header = part.header.c_str();
        element.Body = part.body.c_str();
        // The context's texts are followed by a zero.
        element.BodyLower = context.BodyLower(index).data();
        // A large part goes without its compressed texts (the record allows
        // null there): a message at the size cap is not held four times.
        if (context.PartVariant(index) == 2 && !context.IsLargePart(index)) {
            element.FormattedBody = context.ConvertedText(index).data();
            element.FormattedBodyLower = context.ConvertedTextLower(index).data();
        }
        out.TextParts.push_back(element);
    }
    out.Attachments.clear();
    for (size_t i = 0; i < message.attachments.size() && i < 0xFFFF; ++i) {
        const TAttachmentPartInfo& attachment = message.attachments[i];
        TFilterDllAttachment element{};
        element.HeaderLength = attachment.headerLength;
        element.FileNameLength = attachment.pathLength;
        element.Header = attachment.header.c_str();
        element.FileName = attachment.path.c_str();
        out.Attachments.push_back(element);
    }
    // Taken only after both loops, because push_back may move the elements to new memory.
    record.TextParts = out.TextParts.empty() ? nullptr : out.TextParts.data();
    record.Attachments = out.Attachments.empty() ? nullptr : out.Attachments.data();
}

// Clearing alone would keep the capacity, hence the shrinking. The counts stay in the record, so
// it must be built again before another call.
void FreeFilterDllMessage(TFilterDllMessageBuffers& buffers) {
    buffers.TextParts.clear();
    buffers.TextParts.shrink_to_fit();
    buffers.Attachments.clear();
    buffers.Attachments.shrink_to_fit();
    buffers.Record.TextParts = nullptr;
    buffers.Record.Attachments = nullptr;
}

int32_t FilterMessageByDll(uint8_t verdict, const TMessageRecord& message, TFilterMessageContext& context,
                           std::string& reason, uint16_t& recipients) {
    // Held for the whole judgement: a release meanwhile leaves it loaded.
    const std::shared_ptr<TFiltersDllProxy> held = HoldFiltersDllProxy();
    const TFiltersDllProxy& proxy = *held;
    // Without the entry point there is nothing to ask: the record is not built.
    if (!proxy.HasFilterEntry()) return FILTER_DLL_NO_VERDICT;
    TFilterDllMessageBuffers buffers;
    BuildFilterDllMessage(buffers, message, context);
    char buffer[FILTER_DLL_REASON_BUFFER_SIZE];
    // A library that writes no reason thus yields an empty text.
    std::memset(buffer, 0, sizeof buffer);
    // The library writes to a copy; the caller's recipients and reason change only once a verdict
    // is accepted.
    uint16_t theirRecipients = recipients;
    // The signed cast turns 255, no verdict so far, into -1, while 0 to 5 pass unchanged.
    int32_t result = proxy.CallFilterMessage(static_cast<int8_t>(verdict), buffers.Record, buffer, &theirRecipients);
    FreeFilterDllMessage(buffers);
    // Only the low byte counts: -1 becomes 255 and is refused below, 0x103 becomes 3 and is
    // accepted.
    const uint8_t answer = static_cast<uint8_t>(result & 0xFF);
    // Only the actions 0 to 5 are a verdict.
    if (answer > faKillAfterErrorMessage) return FILTER_DLL_NO_VERDICT;
    // The length is bounded in case the library filled the buffer without a closing zero.
    reason.assign(buffer, strnlen(buffer, sizeof buffer - 1));
    recipients = theirRecipients;
    return answer;
}

}  // namespace filtering
