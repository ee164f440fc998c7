#pragma once
// "Countries.dat" in the data folder: the countries the user selected and
// the action for mail that passed through one of them, and the country step
// that judges a message no filter decided on by the country domains of its
// Received lines.
//
// The file is text, lines separated by CRLF:
//   1   "Version=1.0"
//   2   "ActionType=" and the action (1 possible spam, 2 spam, 3 kill)
//   3   empty
//   4-  one country a line: code "," name "=" then "1" when selected, else "0"
// The country lines are installed with the program; the program writes the
// three first lines when the file is missing. Codes compare ignoring case.
#include <cstdint>
#include <string>
#include <vector>

#include "filtering/HeaderAnalysis.h"

namespace filtering {

class TMessageRecord;

struct TCountryInfo {
    bool selected = false;
    std::string code;
    std::string name;
};

class TCountriesFile {
public:
    // Creates the file with its default lines when it is missing.
    TCountriesFile();
    ~TCountriesFile() = default;

    static std::string GetCountriesFileName();

    // Every selected code followed by a comma, in file order ("de,fr,").
    std::string GetSelectedCountryCodes();
    // 1, 2 or 3; 1 when the file says nothing usable.
    uint8_t GetActionType();
    // False when the file could not be read or the change not written (the
    // file then stays as it was).
    [[nodiscard]] bool SetActionType(uint8_t action);

    // Reading the entries one by one: First; while GetCurrent: use it, Next; EndRead.
    void First();
    bool GetCurrent(TCountryInfo& info);
    void Next();
    void EndRead() {}

    // Marks the country line whose code field is the code (ignoring case)
    // selected or not; the file stays as it is when there is no such line.
    // False when the file could not be read or the change not written (the
    // file then stays as it was).
    [[nodiscard]] bool SetCountrySelected(const std::string& code, bool selected);

    // Writes the file anew with its default lines.
    void CreateDefaultFile();

private:
    bool Load();
    bool Save();

    std::string fileName_;
    std::vector<std::string> lines_;
    size_t current_ = 0;
};

// The start's look at the country list. One that cannot be read is named
// with the reason, and the program goes on without it. A damaged one (bytes
// that are no text, lines that are no country line, a cut last line) is
// copied aside first, then rewritten with every country that still reads,
// and the user told once; when no country reads, it gets `defaultList` (the
// list installed with the program; the three first lines when that is
// empty), as a new folder does. An empty one is damage only in a folder in
// use (ProgramFolderInUse); in a new folder it gets `defaultList` untold.
void CheckCountriesFile(const std::string& defaultList = std::string());

// The first of the country codes (in list order) that the selected codes text
// holds as a code followed by a comma: true, with the reason "Contains country
// code %s" naming it. Else false and an empty reason.
bool ContainsCountryCode(const std::string& selectedCodes, const TStringList& countryCodes, std::string& reason);

// The country step for a message the filters gave no verdict: the country
// domains of all its Received lines against the selected codes. The action
// (with the reason) on a match, else 255 and an empty reason.
uint8_t CountryFilterMessage(const TMessageRecord& message, const std::string& selectedCodes, uint8_t action,
                             std::string& reason);

}  // namespace filtering
