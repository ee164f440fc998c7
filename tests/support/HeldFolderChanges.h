#pragma once
// What may become of a held folder's name while the program runs, one table
// for every test of the held route (the layer's calls, and the program's own
// places: the plug-in, the probe, the download, the attachments): left alone;
// moved aside with an empty folder, a copy or a link to a copy put at its
// name; its parent renamed; deleted. Header only.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct THeldFolderChange {
    const char* what;
    // Changes what is at the folder's name (a path without a trailing "/";
    // the test owns its parent and the parent's parent) and returns where
    // the held folder is now, "" when it was deleted.
    std::function<std::string(const std::string& folder)> change;
};

inline const std::vector<THeldFolderChange>& HeldFolderChanges() {
    namespace fs = std::filesystem;
    static const std::vector<THeldFolderChange> changes = {
        {"left alone", [](const std::string& folder) { return folder; }},
        {"moved aside, an empty folder put at the name",
         [](const std::string& folder) {
             const std::string moved = fs::path(folder).parent_path() / "Moved";
             fs::rename(folder, moved);
             fs::create_directory(folder);
             return moved;
         }},
        {"moved aside, a copy put at the name",
         [](const std::string& folder) {
             const std::string moved = fs::path(folder).parent_path() / "Moved";
             fs::rename(folder, moved);
             fs::copy(moved, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
             return moved;
         }},
        {"moved aside, a link to a copy put at the name",
         [](const std::string& folder) {
             const fs::path parent = fs::path(folder).parent_path();
             const std::string moved = parent / "Moved";
             fs::rename(folder, moved);
             fs::copy(moved, parent / "Copy", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
             fs::create_directory_symlink("Copy", folder);
             return moved;
         }},
        {"its parent renamed",
         [](const std::string& folder) {
             const fs::path parent = fs::path(folder).parent_path();
             const fs::path renamed = parent.string() + ".renamed";
             fs::rename(parent, renamed);
             return (renamed / fs::path(folder).filename()).string();
         }},
        {"deleted",
         [](const std::string& folder) {
             fs::remove_all(folder);
             return std::string();
         }},
    };
    return changes;
}

}  // namespace testsupport
