#pragma once
// The small toolbox under the rest of the program: busy cursor, file and
// folder routines, unique file names, version text and a few text routines. The routines that work on widgets are in
// records/widgets/ControlProcs.h.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace records {

// Raised by StrToIntOrRaise for a text that is not an integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// on: push the current cursor and show the busy cursor; off: restore the
// cursor pushed last. Calls nest; an off without an on does nothing.
// Main thread only.
void SetBusyCursor(bool on);
// Open busy levels (for the user interface's bookkeeping and tests).
int BusyCursorDepth();
// The busy cursor for the life of the object, also when an exception ends it;
// with on false it does nothing (a caller that may run off the main thread).
class TBusyCursorScope {
public:
    explicit TBusyCursorScope(bool on = true) : on_(on) {
        if (on_) SetBusyCursor(true);
    }
    ~TBusyCursorScope() {
        if (on_) SetBusyCursor(false);
    }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

private:
    bool on_;
};

// Creates an empty file when none of that name exists; reports nothing.
void CreateEmptyFile(const std::string& path);
// Deletes every regular file in the folder (dot-files included, sub-folders
// not entered), then removes the folder when it is empty. Reports nothing.
void DeleteFolder(const std::string& folder);
// The canonical full path of a name, for comparing paths ("" for ""); the case
// is kept, since Linux paths are case-sensitive.
std::string GetFullPathUpper(const std::string& name);
// There is no program-files folder on Linux: always "".
std::string GetProgramFilesFolder();
// folder + name when free, else folder + name + "_" + n for the first free
// n = 1, 2, ...; "" when n would pass 2147483647.
std::string MakeUniqueFileName(const std::string& folder, const std::string& name);

// "2.00", "2.00.0011".
std::string FormatVersion(uint16_t major, uint16_t minor, uint16_t release);
// The number at the start of a text, read as unsigned decimal: leading
// blanks, an optional sign (a minus negates), the digits up to the first
// other character; a number too big for 32 bits gives -1. "" and "0" give 0,
// "12abc" 12, "-5" -5; a text that gives 0 with characters left over ("abc",
// "0x", blanks only) raises EConvertError. Any thread.
int32_t StrToIntOrRaise(const std::string& text);
// Each line followed by CR LF, without the last CR LF.
std::string StringsTextWithoutLastBreak(const std::vector<std::string>& lines);
// Replaces, walking the text once from its start, the first search string
// (in list order) that stands at each position by its replacement. The
// search strings must not be empty.
std::string ReplaceListedStrings(const std::string& text, const std::vector<std::string>& search,
                                 const std::vector<std::string>& replacement);
// 1-based position of sub in text at or after start (1 .. length + 1); 0 when none.
int PosFrom(const std::string& sub, const std::string& text, int start);

}  // namespace records
