/*
 * Drives the shared-library wrapper through loads that must fail and a load of the C library whose
 * export is looked up, called, moved to another wrapper and released. Failure shows as a false or
 * null result plus an error text, so the tests read both after the calls.
 */
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TempFolder.h"

using platform::TSharedLibrary;

namespace {

TEST(SharedLibrary, MissingOrDamagedFileIsNotLoadedAndSaysWhy) {
    testsupport::TempFolder folder;
    testsupport::WriteWholeFile(folder / "Broken.so", "this is not a shared library");
    for (const std::string& path : {folder / "Missing.so", folder / "Broken.so", std::string()}) {
        // A fresh wrapper for each path, so an error text left by the path before cannot satisfy
        // the check below.
        TSharedLibrary library;
        EXPECT_FALSE(library.Load(path)) << path;
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_FALSE(library.ErrorText().empty()) << path;
        EXPECT_EQ(library.Symbol("anything"), nullptr);
        EXPECT_FALSE(platform::IsSharedLibraryLoaded(folder / "Missing.so"));
    }
}

TEST(SharedLibrary, LooksUpExportsByNameAndReportsMissingOnes) {
    TSharedLibrary library("libc.so.6");
    ASSERT_TRUE(library.IsLoaded()) << library.ErrorText();
    auto length = library.Function<size_t (*)(const char*)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_TRUE(library.ErrorText().empty());

    EXPECT_EQ(library.Symbol("NoSuchEntryPointHere"), nullptr);
    // The text must name the symbol asked for, because a null result alone does not tell which
    // lookup failed.
    EXPECT_NE(library.ErrorText().find("NoSuchEntryPointHere"), std::string::npos) << library.ErrorText();

    // A move hands the binding over; the source holds nothing any more.
    TSharedLibrary other(std::move(library));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(other.IsLoaded());
    other.Unload();
    EXPECT_FALSE(other.IsLoaded());
    EXPECT_EQ(other.Symbol("strlen"), nullptr);
}

}  // namespace
