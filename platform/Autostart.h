#pragma once
// Starting the program with the desktop session: a freedesktop autostart
// entry "<name>.desktop" in $XDG_CONFIG_HOME/autostart/ (~/.config/autostart/
// when the variable is unset or not an absolute path).
#include <string>

namespace platform {

// The user's autostart folder, with a trailing "/"; "" when neither
// XDG_CONFIG_HOME nor a home folder is known.
std::string AutostartFolder();
// The folder + name + ".desktop".
std::string AutostartEntryPath(const std::string& name);

// True when the user's entry of that name exists and is not switched off by
// "Hidden=true" (which the autostart rules treat as a deleted entry).
bool AutostartEntryExists(const std::string& name);

// Writes (replacing atomically) the entry that starts the program at path
// exePath, with no arguments. False, with a text for the user in *error, when
// the folder or the file could not be written.
[[nodiscard]] bool WriteAutostartEntry(const std::string& name, const std::string& displayName, const std::string& exePath,
                         std::string* error = nullptr);
// Removes the entry; a missing entry counts as removed. False, with a text in
// *error, when it could not be deleted.
[[nodiscard]] bool RemoveAutostartEntry(const std::string& name, std::string* error = nullptr);

// One argument of an "Exec=" value, quoted where the desktop-entry rules ask
// for it (reserved characters present, or an empty argument) and with "%"
// doubled; the result is the argument as it stands before the general
// escaping of string values.
std::string QuoteDesktopExecArgument(const std::string& argument);
// The general escaping of a desktop-entry string value: "\\", "\n", "\t",
// "\r", and "\s" for a leading blank.
std::string EscapeDesktopString(const std::string& value);

}  // namespace platform
