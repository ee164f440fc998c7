#include "checking/MainThreadHooks.h"

#include <QCoreApplication>
#include <type_traits>

#include "checking/Synchronize.h"

namespace checking {

namespace {
// Runs a call with an answer on the main thread and hands the answer back;
// without an application object (no window to ask) it runs where it is.
template <typename F>
auto OnMainThread(F&& call) {
    using TResult = decltype(call());
    if (QCoreApplication::instance() == nullptr) return call();
    if constexpr (std::is_void_v<TResult>) {
        Synchronize(call);
    } else {
        TResult result{};
        Synchronize([&] { result = call(); });
        return result;
    }
}

// Hands a call without an answer to the main thread; without an application
// object (nobody to take it) it runs where it is.
template <typename F>
void Hand(F call) {
    if (!Post(call)) call();
}
}  // namespace

void TMainThreadUiHooks::StopAllChecks() {
    // Handed over without waiting: stopping waits until every check worker
    // has ended, and a worker that waited for it would be one of them.
    Hand([&inner = inner_] { inner.StopAllChecks(); });
}

void TMainThreadUiHooks::ShowMessage(platform::TMessageKind kind, const std::string& caption,
                                     const std::string& text) {
    OnMainThread([&] { inner_.ShowMessage(kind, caption, text); });
}

bool TMainThreadUiHooks::Confirm(const std::string& caption, const std::string& text) {
    return OnMainThread([&] { return inner_.Confirm(caption, text); });
}

platform::TBoxAnswer TMainThreadUiHooks::AskMessage(platform::TMessageKind kind, const std::string& caption,
                                                    const std::string& text, platform::TBoxButtons buttons,
                                                    int defaultButton) {
    return OnMainThread([&] { return inner_.AskMessage(kind, caption, text, buttons, defaultButton); });
}

std::string TMainThreadUiHooks::ChooseOpenFile(const platform::TFileChoice& choice) {
    return OnMainThread([&] { return inner_.ChooseOpenFile(choice); });
}

std::string TMainThreadUiHooks::ChooseSaveFile(const platform::TFileChoice& choice) {
    return OnMainThread([&] { return inner_.ChooseSaveFile(choice); });
}

std::string TMainThreadUiHooks::ChooseFolder(const platform::TFileChoice& choice) {
    return OnMainThread([&] { return inner_.ChooseFolder(choice); });
}

void TMainThreadUiHooks::CloseMainWindow() {
    // Closing only ends the event loop; the shut-down that waits for the
    // workers comes after this call has returned.
    OnMainThread([&] { inner_.CloseMainWindow(); });
}

void TMainThreadUiHooks::SetBusyCursor(bool on) {
    OnMainThread([&] { inner_.SetBusyCursor(on); });
}

}  // namespace checking
