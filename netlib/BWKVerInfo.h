#pragma once
// Version information of a program file: the fixed version numbers and the
// string values of its first translation. On this platform only the running
// program carries version information (compiled in); any other file raises
// ENoVerInfoError.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace netlib {

class EVerInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ENoVerInfoError : public EVerInfoError {
public:
    using EVerInfoError::EVerInfoError;
};
class ENoFixedVerInfoError : public EVerInfoError {
public:
    using EVerInfoError::EVerInfoError;
};

enum TVersionType {
    vtFileMajor,
    vtFileMinor,
    vtFileRevision,
    vtFileBuild,
    vtProductMajor,
    vtProductMinor,
    vtProductRevision,
    vtProductBuild
};

enum TBWKVerInfoType {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFileName,
    viProductName,
    viProductVersion,
    viComments
};

extern const char* const VerNameArray[10];

class TBWKVerInfo {
public:
    // Raises ENoVerInfoError when the file has no version information.
    explicit TBWKVerInfo(const std::string& fileName);
    virtual ~TBWKVerInfo() = default;

    uint16_t GetVersion(int type) const;
    std::string GetFileVersion() const;
    std::string GetProductVersion() const;
    static std::string GetVersionStrForDisp(uint16_t major, uint16_t minor, uint16_t release);
    std::string GetPreDefKeyString(TBWKVerInfoType type) const;
    // The value of a key of the first translation; "" when it has none.
    std::string GetUserDefKeyString(const std::string& key) const;

    const std::string& FileName() const { return fileName_; }
    uint16_t Language() const { return language_; }
    // Language in the low half, code page in the high half.
    uint32_t Translation() const { return translation_; }

protected:
    void FillFileVersionInfo();
    void FillFixedFileInfo();

private:
    std::string fileName_;
    // The version data: string values by their full block path.
    std::map<std::string, std::string> values_;
    bool hasData_ = false;
    uint16_t language_ = 0;
    uint32_t translation_ = 0;
    uint16_t fixed_[8] = {};
};

class TBWKAppVerInfo : public TBWKVerInfo {
public:
    TBWKAppVerInfo();
};

}  // namespace netlib
