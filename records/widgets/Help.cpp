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

void ShowHelpContext(int context) {
    std::string path = HelpFilePath();
    if (path.empty()) return;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    url.setFragment(QString::number(context));
    QDesktopServices::openUrl(url);
}
