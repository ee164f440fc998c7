#include "filtering/CountriesFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "filtering/FilterTexts.h"
#include "filtering/MessageRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/Utf8.h"
#include "records/DataFile.h"
#include "records/RecordTexts.h"
#include "platform/IntParse.h"
#include "platform/StringTable.h"
#include "platform/TextCase.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "platform/Stream.h"

using records::AppInfo;
using records::CountriesFileName;
using records::DataFolderName;
using records::KeepDamagedCopy;
using records::ProgramFolderInUse;
using records::ReportDamagedFile;
using records::sDamagedFileLeft;
using records::sDamagedNoCopy;

namespace filtering {

namespace {

constexpr size_t kFirstCountryLine = 3;  // 0-based: the fourth line

// A country line: code before the first comma, name up to the first "="
// after it, value after that "=". False when the line has no comma or no "="
// after it.
bool SplitCountryLine(const std::string& line, std::string& code, std::string& name, std::string& value) {
    size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    size_t equals = line.find('=', comma + 1);
    if (equals == std::string::npos) return false;
    code = line.substr(0, comma);
    name = line.substr(comma + 1, equals - comma - 1);
    value = line.substr(equals + 1);
    return true;
}

}  // namespace

TCountriesFile::TCountriesFile() : fileName_(GetCountriesFileName()) {
    // Only a name nothing holds gets the default lines: a file that cannot
    // be read is never written over.
    struct stat st {};
    // Written whole in one step (ReplaceFileContents): no empty file of the
    // name is left by a start cut short.
    if (!platform::StatPath(fileName_, st, false) && errno == ENOENT) CreateDefaultFile();
}

std::string TCountriesFile::GetCountriesFileName() { return AppInfo.Folder + DataFolderName + CountriesFileName; }

void TCountriesFile::CreateDefaultFile() {
    lines_ = {"Version=1.0", "ActionType=1", ""};
    Save();
}

bool TCountriesFile::Load() {
    lines_.clear();
    std::string text;
    int error = 0;
    if (!platform::ReadWholeFile(fileName_, text, error)) return false;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        begin = end + 1;
    }
    return true;
}

bool TCountriesFile::Save() {
    // Replaced in one step: a failed write keeps the old file.
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    return platform::ReplaceFileContents(fileName_, text);
}

std::string TCountriesFile::GetSelectedCountryCodes() {
    Load();
    std::string codes;
    std::string code, name, value;
    for (size_t i = kFirstCountryLine; i < lines_.size(); ++i)
        if (SplitCountryLine(lines_[i], code, name, value) && value == "1") codes += code + ",";
    return codes;
}

uint8_t TCountriesFile::GetActionType() {
    Load();
    if (lines_.size() < 2) return 1;
    size_t equals = lines_[1].find('=');
    std::string number = equals == std::string::npos ? std::string() : lines_[1].substr(equals + 1);
    uint8_t action = static_cast<uint8_t>(platform::ParseIntLenient<int32_t>(number, 0) & 0xFF);
    return action >= 1 && action <= 3 ? action : 1;
}

bool TCountriesFile::SetActionType(uint8_t action) {
    // A file that cannot be read is never written over with what little is known.
    if (!Load()) return false;
    if (lines_.size() >= 2) lines_[1] = "ActionType=" + std::to_string(action);
    return Save();
}

void TCountriesFile::First() {
    Load();
    current_ = kFirstCountryLine;
}

bool TCountriesFile::GetCurrent(TCountryInfo& info) {
    std::string code, name, value;
    for (; current_ < lines_.size(); ++current_) {
        if (!SplitCountryLine(lines_[current_], code, name, value) || code.empty() || name.empty()) continue;
        info.selected = value == "1";
        info.code = code;
        info.name = name;
        return true;
    }
    return false;
}

void TCountriesFile::Next() { ++current_; }

bool TCountriesFile::SetCountrySelected(const std::string& code, bool selected) {
    if (!Load()) return false;
    std::string lineCode, name, value;
    for (size_t i = kFirstCountryLine; i < lines_.size(); ++i) {
        if (!SplitCountryLine(lines_[i], lineCode, name, value) || !platform::AnsiSameText(lineCode, code)) continue;
        std::string& line = lines_[i];
        size_t equals = line.find('=', line.find(',') + 1);
        const char mark = selected ? '1' : '0';
        if (equals + 1 < line.size())
            line[equals + 1] = mark;
        else
            line += mark;
        return Save();
    }
    return true;
}

namespace {
bool PlainText(const std::string& line) {
    for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return platform::IsValidUtf8(line);
}

bool SoundCountryLine(const std::string& line) {
    std::string code, name, value;
    return PlainText(line) && SplitCountryLine(line, code, name, value) && !code.empty() && !name.empty() &&
           (value == "0" || value == "1");
}
}  // namespace

void CheckCountriesFile(const std::string& defaultList) {
    const std::string name = TCountriesFile::GetCountriesFileName();
    std::string text;
    int error = 0;
    if (!platform::ReadWholeFile(name, text, error)) {
        if (error == ENOENT || error == ENOTDIR) return;  // made with its default lines
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                        platform::FmtLoadStr(sCannotReadCountries, {name, std::strerror(error)}));
        return;
    }
    // The program never leaves it empty: in a folder in use that is damage;
    // in a new one it gets its default lines, as a missing one does.
    // A list the program installs: the country lines it ships with, or, when
    // it has none, the three first lines.
    auto writeDefaults = [&defaultList, &name] {
        if (defaultList.empty()) {
            TCountriesFile countries;
            countries.CreateDefaultFile();
            return true;
        }
        return platform::ReplaceFileContents(name, defaultList);
    };
    if (text.empty() && !ProgramFolderInUse()) {
        (void)writeDefaults();  // as for a missing list, a failed write is not told
        return;
    }
    std::vector<std::string> lines;
    size_t begin = 0;
    bool damaged = text.empty() || text.back() != '\n';  // every line is written with its line break
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;  // the cut last line
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        begin = end + 1;
    }
    // The three first lines, then the countries.
    std::vector<std::string> kept = {"Version=1.0", "ActionType=1", ""};
    if (lines.size() >= 1) {
        if (PlainText(lines[0]) && lines[0].rfind("Version=", 0) == 0)
            kept[0] = lines[0];
        else
            damaged = true;
    }
    if (lines.size() >= 2) {
        if (PlainText(lines[1]) && lines[1].rfind("ActionType=", 0) == 0)
            kept[1] = lines[1];
        else
            damaged = true;
    }
    if (lines.size() >= 3 && !lines[2].empty()) damaged = true;
    int countries = 0;
    for (size_t i = kFirstCountryLine; i < lines.size(); ++i) {
        if (SoundCountryLine(lines[i])) {
            kept.push_back(lines[i]);
            ++countries;
        } else if (!lines[i].empty()) {
            damaged = true;
        }
    }
    if (!damaged) return;
    const std::string copy = KeepDamagedCopy(name);
    if (copy.empty()) {
        platform::UiHooks().ShowMessage(
            platform::TMessageKind::Error, AppInfo.ProductName,
            platform::FmtLoadStr(sCannotReadCountries, {name, platform::LoadStr(sDamagedNoCopy)}));
        return;
    }
    // Nothing of the list could be read: it starts again as a new folder's.
    if (countries == 0) {
        if (!writeDefaults()) {
            ReportDamagedFile(platform::FmtLoadStr(sDamagedFileLeft, {name, copy}));
            return;
        }
        ReportDamagedFile(platform::FmtLoadStr(sDamagedCountriesDefaults, {name, copy}));
        return;
    }
    std::string repaired;
    for (const std::string& line : kept) repaired += line + "\r\n";
    if (!platform::ReplaceFileContents(name, repaired)) {
        ReportDamagedFile(platform::FmtLoadStr(sDamagedFileLeft, {name, copy}));
        return;
    }
    ReportDamagedFile(platform::FmtLoadCountStr(countries, sDamagedCountriesOneKept, sDamagedCountries, {name, countries, copy}));
}

bool ContainsCountryCode(const std::string& selectedCodes, const TStringList& countryCodes, std::string& reason) {
    reason.clear();
    // Each selected code is preceded by the start or a comma.
    std::string selected(1, ',');
    selected += platform::AnsiLowerCase(selectedCodes);
    for (const std::string& country : countryCodes) {
        if (country.empty()) continue;
        std::string code(1, ',');
        code += platform::AnsiLowerCase(country);
        code += ',';
        if (selected.find(code) != std::string::npos) {
            reason = platform::FmtLoadStr(sContainsCountryCode, {country});
            return true;
        }
    }
    return false;
}

uint8_t CountryFilterMessage(const TMessageRecord& message, const std::string& selectedCodes, uint8_t action,
                             std::string& reason) {
    reason.clear();
    if (selectedCodes.empty()) return 255;
    TStringList addresses, hosts, countries;
    AnalyzeReceivedField(HeaderTypeReceived, message.GetHeaderValue("Received"), addresses, hosts, countries);
    return ContainsCountryCode(selectedCodes, countries, reason) ? action : 255;
}

}  // namespace filtering
