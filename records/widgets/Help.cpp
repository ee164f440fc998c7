#include "records/widgets/Help.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/FileSystem.h"
#include "records/Global.h"

std::string HelpFilePath() {
    std::string path = AppInfo.Folder + HelpFileName;
    return platform::FileExists(path) ? path : std::string();
}

namespace {
std::function<void(int)>& HelpHandler() {
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void SetHelpHandler(std::function<void(int context)> handler) { HelpHandler() = std::move(handler); }

void ShowHelpContext(int context) {
    if (HelpHandler()) {
        HelpHandler()(context);
        return;
    }
    std::string path = HelpFilePath();
    if (path.empty()) return;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (context != HelpContentsContext) url.setFragment(QString::number(context));
    QDesktopServices::openUrl(url);
}
