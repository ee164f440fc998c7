/*
 * Copies the files compiled in under ":/defaults/" to the same relative paths below the program
 * folder, gathering the names that fail for a single warning at the end. DefaultCountryList reads
 * its resource directly, so its answer does not depend on the copy on disk. Both entry points
 * register the resource first, since in a static library it may otherwise not be found.
 */
#include "app/DefaultContent.h"

#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QDirIterator>
#include <QFile>

#include "app/AppTexts.h"
#include "records/widgets/Help.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"
#include "records/Global.h"

using records::AppInfo;
using records::CountriesFileName;
using records::DataFolderName;

using records::widgets::HelpFileName;

// Outside every namespace: the macro declares the resource's initialiser.
static void RegisterDefaultContent() { Q_INIT_RESOURCE(DefaultContent); }

// Either entry point may come first, and from any thread; the registration still runs once.
static void RegisterDefaultContentOnce() {
    static std::once_flag registered;
    std::call_once(registered, RegisterDefaultContent);
}

namespace app {

namespace {

// The root of the compiled-in content; a file's path below it is its path
// below the program folder.
const QString ContentRoot = QStringLiteral(":/defaults/");

// True when anything at all (a file, a folder, a link) has that name.
bool NameTaken(const std::string& path) {
    struct stat st {};
    return platform::StatPath(path, st, false);
}

// The whole of a file or a resource.
bool ReadAll(const QString& name, std::string& bytes) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray data = file.readAll();
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

}  // namespace

void InstallDefaultContent() {
    RegisterDefaultContentOnce();

    std::vector<std::string> failed;
    QDirIterator it(ContentRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString resource = it.next();
        // Cutting the 11 characters of the root turns ":/defaults/Data/Countries.dat" into
        // "Data/Countries.dat". It is joined to AppInfo.Folder as it is, so the folder must end
        // with a separator.
        std::string relative = resource.mid(ContentRoot.size()).toStdString();
        std::string target = AppInfo.Folder + relative;
        std::string bytes;
        if (!ReadAll(resource, bytes)) {
            failed.push_back(relative);
            continue;
        }
        // The help page is skipped only when its bytes are the same; one that is absent, different
        // or unreadable goes on to be written.
        if (relative == HelpFileName) {
            std::string current;
            int error = 0;
            if (platform::ReadWholeFile(target, current, error) && current == bytes) continue;
        } else if (NameTaken(target)) {
            continue;
        }
        // If the folder cannot be made, the write is not tried; either failure lists the file once
        // and the loop goes on.
        if (!platform::ForceDirectories(platform::ExtractFilePath(target)) ||
            !platform::WriteFileReplacing(target, bytes))
            failed.push_back(relative);
    }
    if (failed.empty()) return;
    std::string text = platform::FmtLoadStr(sFilesNotPutInPlace, {AppInfo.Folder}) + "\n";
    for (const std::string& name : failed) text += "\n" + name;
    text += "\n\n" + platform::LoadStr(sGoesOnWithoutThem);
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, text);
}

std::string DefaultCountryList() {
    RegisterDefaultContentOnce();
    std::string bytes;
    return ReadAll(ContentRoot + QString::fromStdString(DataFolderName + CountriesFileName), bytes) ? bytes
                                                                                                    : std::string();
}

}  // namespace app
