#include "records/widgets/Help.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "platform/TestSeam.h"
#include "records/Global.h"
#include "records/RecordTexts.h"

using records::AppInfo;
using records::sCannotShowHelp;
using records::sHelpFileMissing;

namespace records::widgets {

std::string HelpFilePath() {
    std::string path = AppInfo.Folder + HelpFileName;
    return platform::FileExists(path) ? path : std::string();
}

void ShowHelpContext(int context) {
    if (const auto seam = platform::InstalledTestSeam(); seam && seam->ShowHelp) {
        seam->ShowHelp(context);
        return;
    }
    const std::string path = AppInfo.Folder + HelpFileName;
    if (HelpFilePath().empty()) {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                        platform::FmtLoadStr(sHelpFileMissing, {path}));
        return;
    }
    // The browser opens the page itself: it is handed the name that leads
    // to the page in the program folder as held, where that folder is now.
    const std::string now = platform::PathNow(path);
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(now));
    if (context != HelpContentsContext) url.setFragment(QString::number(context));
    // Without a browser (or xdg-open) the desktop only writes a line to
    // standard error; the user is told which file to open instead.
    if (now.empty() || !QDesktopServices::openUrl(url))
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                        platform::FmtLoadStr(sCannotShowHelp, {path}));
}

}  // namespace records::widgets
