#include "filtering/HtmlFormatMail.h"

#include <sstream>

#include "platform/FileSystem.h"
#include "platform/TextCase.h"
#include "records/Global.h"

using records::AppInfo;
using records::DataFolderName;
using records::HtmlFormatMailFileName;

namespace filtering {

THtmlFormatMail::THtmlFormatMail() {
    // Read whole through the platform layer, which reaches the data folder
    // the program holds; a file that cannot be read gives no markers.
    std::string text;
    int error = 0;
    platform::ReadWholeFile(AppInfo.Folder + DataFolderName + HtmlFormatMailFileName, text, error);
    std::istringstream in(text);
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        markers_.push_back(platform::AnsiLowerCase(line));
    }
}

THtmlFormatMail::THtmlFormatMail(const std::vector<std::string>& markers) {
    for (const std::string& marker : markers) markers_.push_back(platform::AnsiLowerCase(marker));
}

bool THtmlFormatMail::IsHtmlFormat(const std::string& text) const {
    if (markers_.empty()) return false;
    const std::string lower = platform::AnsiLowerCase(text);
    for (const std::string& marker : markers_)
        if (!marker.empty() && lower.find(marker) != std::string::npos) return true;
    return false;
}

}  // namespace filtering
