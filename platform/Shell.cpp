/*
 * Starts detached programs and opens web addresses through Qt. A typed address is completed first
 * and then takes the same path as any other, so it passes both the test on its text and the one on
 * the parsed URL before something opens it.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/AsciiText.h"

namespace platform {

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
    return OpenWebPage(StartsText(text, "www.") ? "http://" + text : text);
}

}  // namespace platform
