#pragma once
// How each folder's entries join the string table (see StringTable.h): the
// object built from StringTableFolder.cpp for each folder with a
// "StringTable.inc" registers them before main.
#include <cstddef>

namespace platform {

struct TStringEntry {
    int id;
    const char* text;
};

// Adds entries to the table; an id already there keeps its text. For the
// start of the program only (before any thread reads the table).
bool RegisterStrings(const TStringEntry* entries, size_t count);

}  // namespace platform
