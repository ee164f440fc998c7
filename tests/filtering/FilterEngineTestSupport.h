#pragma once
// Messages and definitions for the filter engine's tests.
#include <string>
#include <vector>

#include "filtering/FilterVocabulary.h"
#include "filtering/GeneralFilterRecord.h"
#include "filtering/MessageRecord.h"

namespace filtertest {

// A message with the header lines (joined with CRLF) and text parts (each a
// part header and a body).
inline filtering::TMessageRecord MakeMessage(const std::vector<std::string>& headerLines,
                                  const std::vector<std::pair<std::string, std::string>>& parts = {}) {
    filtering::TMessageRecord message;
    std::string header;
    for (size_t i = 0; i < headerLines.size(); ++i) {
        if (i) header += "\r\n";
        header += headerLines[i];
    }
    message.SetHeaderText(header);
    for (const auto& [partHeader, body] : parts) message.AddPart({0, 0, partHeader, body});
    return message;
}

inline filtering::TGeneralFilterRecord MakeFilter(uint8_t type, uint8_t condition, const std::string& value,
                                       uint8_t action = filtering::faSpam) {
    filtering::TGeneralFilterRecord d;
    d.Clear();
    d.FilterType = type;
    d.ConditionType1 = condition;
    d.ConditionText1 = value;
    d.FilterActionType = action;
    return d;
}

inline filtering::TGeneralFilterRecord MakeSender(uint8_t userCondition, const std::string& user, uint8_t domainCondition,
                                       const std::string& domain, int32_t mask = filtering::DefaultLookInMask,
                                       uint8_t action = filtering::faSpam) {
    filtering::TGeneralFilterRecord d = MakeFilter(filtering::ftSender, userCondition, user, action);
    d.ConditionType2 = domainCondition;
    d.ConditionText2 = domain;
    d.ConditionExtInfo = mask;
    return d;
}

inline filtering::TGeneralFilterRecord MakeHeaderFilter(const std::string& field, uint8_t condition, const std::string& value,
                                             uint8_t options = 0) {
    filtering::TGeneralFilterRecord d = MakeFilter(filtering::ftHeader, condition, value);
    d.ConditionText2 = field;
    d.Options = options;
    return d;
}

inline filtering::TGeneralFilterRecord MakeWildcard(uint8_t type, uint8_t condition, const std::string& pattern) {
    filtering::TGeneralFilterRecord d = MakeFilter(type, condition, "");
    d.Options = filtering::foWildcard;
    if (!filtering::TGeneralFilterRecord::CompilePattern(d, pattern)) d.FilterType = filtering::ftNone;
    return d;
}

}  // namespace filtertest

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ProgramFolder.h"
#include "filtering/FilterMessageContext.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

namespace filtertest {

inline std::string BuiltFiltersLibrary() {
    const char* folder = std::getenv("MAILKEEP_PROGRAM_DIR");
    return folder ? std::string(folder) + "/" + records::FiltersDllFileName : std::string(MAILKEEP_BUILT_FILTERS_LIBRARY);
}

// A program folder of its own with its data folders, and no shared plug-in
// binding before or after the test.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        filtering::ReleaseFiltersDllProxy();
        filtering::ReloadDefaultLookInMask();
    }
    void TearDown() override {
        filtering::ReleaseFiltersDllProxy();
        // The folder is put back first: the mask is then the earlier folder's again.
        folder_.reset();
        filtering::ReloadDefaultLookInMask();
    }
    // Puts a copy of the library into the program folder as "Filters.so".
    void InstallPlugin(const std::string& library = BuiltFiltersLibrary()) {
        ASSERT_TRUE(platform::CopyFileReplacing(library, PluginPath())) << library;
    }
    std::string PluginPath() const { return records::AppInfo.Folder + records::FiltersDllFileName; }

    std::unique_ptr<testsupport::ProgramFolder> folder_ = std::make_unique<testsupport::ProgramFolder>();
    const testsupport::ProgramFolder& dir_ = *folder_;
};

// A message that the plug-in's first worm test recognises.
inline filtering::TMessageRecord WormMessage(const std::string& subject = "Re: Details", const std::string& extraLine = "X-Extra: 1") {
    return MakeMessage({"From: someone@example.com", extraLine, "To: user@example.org", "Subject: " + subject,
                        "X-Mailer: Microsoft Outlook Express 6.00.2600.0000",
                        "Content-Type: multipart/mixed;", "\tboundary=\"_NextPart_000_00A1B2C3\""},
                       {{"Content-Type: text/plain", "See the attached file for details"}});
}

}  // namespace filtertest
