/*
 * Presents the running program's build data in the shape of a Windows version resource.
 * Construction first fills a map of string values keyed by full block path, together with the
 * numeric fields, and then checks that data is present. Lookups rebuild a path from the stored
 * translation and search the map, so writer and reader must both go through BlockPath. The object
 * is not changed after construction by the code here.
 */
#include "netlib/BWKVerInfo.h"

#include <cstdio>

#include "netlib/BWKResource.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"

namespace netlib {

// Indexed directly by TBWKVerInfoType in GetPreDefKeyString, so the order and number of names must
// follow that enum.
const char* const VerNameArray[10] = {"CompanyName",      "FileDescription", "FileVersion", "InternalName",
                                      "LegalCopyright",   "LegalTrademarks", "OriginalFileName", "ProductName",
                                      "ProductVersion",   "Comments"};

namespace {

// The one translation of the compiled-in information: US English, Unicode.
constexpr uint16_t kLanguage = 0x0409;
// These two constants form both the map keys and translation_; lookups find nothing if the two
// disagree.
constexpr uint16_t kCodePage = 0x04b0;

// Each number becomes four lower-case hexadecimal digits: 0x0409 and 0x04b0 with ProductName give
// \StringFileInfo\040904b0\ProductName.
std::string BlockPath(uint16_t language, uint16_t codePage, const std::string& key) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%.4x%.4x", language, codePage);
    return std::string("\\StringFileInfo\\") + hex + "\\" + key;
}

}  // namespace

// The order matters: the second call throws unless the first has set hasData_.
TBWKVerInfo::TBWKVerInfo(const std::string& fileName) : fileName_(fileName) {
    FillFileVersionInfo();
    FillFixedFileInfo();
}

void TBWKVerInfo::FillFileVersionInfo() {
    // Both paths are expanded before the comparison, so a relative name of the running program is
    // accepted as well. An empty name is refused.
    std::string self = platform::ExpandFileName(platform::ExecutablePath());
    if (fileName_.empty() || platform::ExpandFileName(fileName_) != self)
        throw ENoVerInfoError(platform::LoadStr(Bwkresource::NoVerInfo));
    platform::TVersionInfo v = platform::BuildVersionInfo();
    std::string version = GetVersionStrForDisp(v.major, v.minor, v.release);
    std::string exe = platform::ExtractFileName(self);
    const std::pair<const char*, std::string> entries[] = {
        {"CompanyName", v.companyName},   {"FileDescription", v.productName}, {"FileVersion", version},
        {"InternalName", v.productName},  {"OriginalFileName", exe},          {"ProductName", v.productName},
        {"ProductVersion", version}};
    // Block paths are compared in lower case hexadecimal, as they are built.
    for (const auto& [key, value] : entries) values_[BlockPath(kLanguage, kCodePage, key)] = value;
    hasData_ = true;
    language_ = kLanguage;
    // Code page high, language low: 0x04B00409. GetUserDefKeyString takes it apart the same way.
    translation_ = static_cast<uint32_t>(kCodePage) << 16 | kLanguage;
    // File and product versions share the same numbers; the two build slots keep their initial 0.
    fixed_[vtFileMajor] = fixed_[vtProductMajor] = v.major;
    fixed_[vtFileMinor] = fixed_[vtProductMinor] = v.minor;
    fixed_[vtFileRevision] = fixed_[vtProductRevision] = v.release;
}

void TBWKVerInfo::FillFixedFileInfo() {
    if (!hasData_) throw ENoFixedVerInfoError(platform::LoadStr(Bwkresource::NoFixedFileInfo));
}

uint16_t TBWKVerInfo::GetVersion(int type) const {
    // The type is a plain int, so the range check protects the index into the eight slots.
    if (type < vtFileMajor || type > vtProductBuild) return 0;
    return fixed_[type];
}

std::string TBWKVerInfo::GetVersionStrForDisp(uint16_t major, uint16_t minor, uint16_t release) {
    // Minor is padded to two digits and a non-zero release to four: 2, 5, 0 gives "2.05" and 2, 5,
    // 12 gives "2.05.0012".
    std::string s = platform::Format("%d.%.2d", {major, minor});
    if (release != 0) s += platform::Format(".%.4d", {release});
    return s;
}

std::string TBWKVerInfo::GetFileVersion() const {
    return GetVersionStrForDisp(fixed_[vtFileMajor], fixed_[vtFileMinor], fixed_[vtFileRevision]);
}

std::string TBWKVerInfo::GetProductVersion() const {
    return GetVersionStrForDisp(fixed_[vtProductMajor], fixed_[vtProductMinor], fixed_[vtProductRevision]);
}

std::string TBWKVerInfo::GetUserDefKeyString(const std::string& key) const {
    std::string path = BlockPath(static_cast<uint16_t>(translation_ & 0xFFFF),
                                 static_cast<uint16_t>(translation_ >> 16), key);
    // Key names are matched without regard to case, as the system does.
    std::string prefix = path.substr(0, path.rfind('\\') + 1);
    // The path up to the last backslash must match exactly; with that fixed, the lower-case
    // comparison only loosens the key name.
    for (const auto& [p, value] : values_)
        if (p.size() == path.size() && p.compare(0, prefix.size(), prefix) == 0 && platform::LowerCase(p) == platform::LowerCase(path)) {
            // The value ends at its first null character; without one, find returns npos and
            // substr keeps it whole.
            size_t zero = value.find('\0');
            return value.substr(0, zero);
        }
    return "";
}

std::string TBWKVerInfo::GetPreDefKeyString(TBWKVerInfoType type) const {
    // Keeps a value cast from outside the enum from indexing past VerNameArray.
    if (type < viCompanyName || type > viComments) return "";
    return GetUserDefKeyString(VerNameArray[type]);
}

TBWKAppVerInfo::TBWKAppVerInfo() : TBWKVerInfo(platform::ExecutablePath()) {}

}  // namespace netlib
