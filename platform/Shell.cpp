#include "platform/Shell.h"

#include <QDesktopServices>
#include <cctype>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/AsciiText.h"

namespace platform {

bool IsWebAddress(const std::string& text) {
    // Something after the scheme, too.
    auto starts = [&](std::string_view prefix) { return text.size() > prefix.size() && StartsText(text, prefix); };
    return starts("http://") || starts("https://");
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    QStringList args;
    for (const auto& a : arguments) args << QString::fromUtf8(a);
    return QProcess::startDetached(QString::fromUtf8(program), args);
}

bool OpenWebPage(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    QUrl address(QString::fromUtf8(url), QUrl::TolerantMode);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https") || address.host().isEmpty())
        return false;
    // The desktop's opener needs a GUI application; without one, xdg-open.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QDesktopServices::openUrl(address);
    return QProcess::startDetached("xdg-open", {address.toString(QUrl::FullyEncoded)});
}

bool OpenTypedWebPage(const std::string& text) {
    std::string head = text.substr(0, 4);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return OpenWebPage(head == "www." ? "http://" + text : text);
}

}  // namespace platform
