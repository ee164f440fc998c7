#include "app/Help.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/FileSystem.h"
#include "records/Global.h"

std::string HelpFilePath() { return AppInfo.Folder + "Mailkeep.html"; }

void ShowHelpContext(int context) {
    std::string path = HelpFilePath();
    if (!platform::FileExists(path)) return;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    url.setFragment(QString::number(context));
    QDesktopServices::openUrl(url);
}
