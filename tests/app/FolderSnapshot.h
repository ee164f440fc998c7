#pragma once
// What a folder holds, file by file, to tell what a program wrote into it;
// and what a sync tool or a user does to a program's data folder.
#include <filesystem>
#include <map>
#include <string>

#include "TempFolder.h"

namespace testsupport {

// Every file below the folder with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[std::filesystem::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
    return files;
}

// The files whose bytes (or, with sizesOnly, whose sizes) differ between two
// snapshots, or that only one has; empty when none.
inline std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                           bool sizesOnly = false) {
    std::string changed;
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        if (was == before.end())
            changed += " +" + name;
        else if (sizesOnly ? was->second.size() != bytes.size() : was->second != bytes)
            changed += " ~" + name;
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) changed += " -" + name;
    return changed;
}

// What is done to a folder of the program (the data folder, or the mail
// folder in it) at its name, and how to undo it.
struct TSwap {
    enum TKind { EmptyAtName, CopyAtName, LinkToCopy, ParentRenamed, Deleted, MovedAside } kind;
    std::string top, folder, data, aside, copy;

    // topFolder: the program folder, without its trailing "/"; folder: the
    // one changed, below it.
    TSwap(TKind k, const std::string& topFolder, const std::string& changed = "Data")
        : kind(k), top(topFolder), folder(changed), data(topFolder + "/" + changed), aside(data + ".aside"),
          copy(changed == "Data" ? topFolder + ".copy" : data + ".copy") {}
    void Apply() const {
        switch (kind) {
        case EmptyAtName: std::filesystem::rename(data, aside); std::filesystem::create_directory(data); break;
        case CopyAtName: std::filesystem::rename(data, aside); std::filesystem::copy(aside, data, std::filesystem::copy_options::recursive); break;
        case LinkToCopy:
            std::filesystem::rename(data, aside);
            std::filesystem::copy(aside, copy, std::filesystem::copy_options::recursive);
            std::filesystem::create_directory_symlink(copy, data);
            break;
        case ParentRenamed: std::filesystem::rename(top, top + ".renamed"); break;
        case Deleted: std::filesystem::remove_all(data); break;
        case MovedAside: std::filesystem::rename(data, aside); break;
        }
    }
    // Where the folder the program locked is now ("" when it is gone).
    std::string Held() const {
        switch (kind) {
        case ParentRenamed: return top + ".renamed/" + folder;
        case Deleted: return "";
        default: return aside;
        }
    }
    // What the name now leads to, whose bytes the program must leave alone.
    std::string AtName() const { return kind == LinkToCopy ? copy : kind == EmptyAtName || kind == CopyAtName ? data : ""; }
    // The folder put back at its name, whatever was put there gone.
    void Undo() const {
        if (kind == ParentRenamed) {
            std::filesystem::rename(top + ".renamed", top);
            return;
        }
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(copy);
        if (kind != Deleted) std::filesystem::rename(aside, data);
    }
};

}  // namespace testsupport
