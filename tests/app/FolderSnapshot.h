#pragma once
// What a folder holds, file by file, to tell what a program wrote into it.
#include <filesystem>
#include <map>
#include <string>

#include "TempFolder.h"

namespace testsupport {

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[std::filesystem::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
    return files;
}

// The files whose bytes (or, with sizesOnly, whose sizes) differ between two
// snapshots, or that only one has; empty when none.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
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

}  // namespace testsupport
