#pragma once
// An INI file with the semantics of the classic private-profile calls:
// "[Section]" headers and "Key=Value" lines, sections and keys compared
// ignoring case, values taken as they stand after "=" (surrounding blanks
// trimmed, no quoting or escaping). Every call sees the file as it is now:
// its lines are read again whenever its inode, size or times changed since
// they were read last. Every change rewrites the file through a temporary
// file renamed over it, under one lock for the whole process, so readers on
// other threads never see half a file.
// Numbers are written in the C locale. A batch of changes can be written in
// one replace (BeginUpdate / EndUpdate).
//
// A file that exists but cannot be read (permissions, an I/O error, no
// descriptors left) is not taken for an empty one: readers get their
// defaults, every change fails and leaves the file as it is, and the user is
// told once through the UI hooks.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class TIniFile {
public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}
    // Drops changes still held by an update that was not ended.
    ~TIniFile() { CancelUpdate(); }
    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // False when the file could not be written.
    [[nodiscard]] bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;
    [[nodiscard]] bool WriteInteger(const std::string& section, const std::string& key, int32_t value);
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    [[nodiscard]] bool WriteBool(const std::string& section, const std::string& key, bool value);
    double ReadFloat(const std::string& section, const std::string& key, double fallback) const;
    [[nodiscard]] bool WriteFloat(const std::string& section, const std::string& key, double value);
    // Binary values: two upper-case hexadecimal digits per byte. Reading stops
    // at the first pair that is not hexadecimal.
    std::string ReadBinary(const std::string& section, const std::string& key) const;
    [[nodiscard]] bool WriteBinary(const std::string& section, const std::string& key, const std::string& bytes);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const;  // key names
    std::vector<std::string> ReadSections() const;
    [[nodiscard]] bool DeleteKey(const std::string& section, const std::string& key);
    [[nodiscard]] bool EraseSection(const std::string& section);

    // Holds every change in memory from BeginUpdate on, reads included, and
    // writes the file once at the matching EndUpdate; other threads wait for
    // the file meanwhile. Calls nest. EndUpdate: false when the file could
    // not be read or written. CancelUpdate drops what was held.
    void BeginUpdate();
    [[nodiscard]] bool EndUpdate();
    void CancelUpdate();
    bool Updating() const { return updateDepth_ > 0; }
    // The system's reason (errno) the last write that failed gave; 0 when
    // none was given.
    int LastError() const { return lastError_; }

private:
    // The lines as they stand: the held ones while updating, else the file's.
    std::vector<std::string> CurrentLines() const;
    // Reads the lines, lets `change` edit them and writes them back when it
    // returns true. False when the file could not be read or written.
    bool Change(const std::function<bool(std::vector<std::string>& lines)>& change);

    std::string path_;
    int updateDepth_ = 0;
    bool changed_ = false;
    bool heldUnreadable_ = false;
    int lastError_ = 0;
    std::vector<std::string> held_;
};

}  // namespace platform
