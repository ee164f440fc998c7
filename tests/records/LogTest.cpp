/*
 * Checks the text the log writers leave on disk by writing through the real classes and reading
 * the file back. TLog is given a path, while TTroubleShootingLog takes none, so its tests first
 * set up a ProgramFolder and look for TroubleShooting.log there. Parts that differ from run to
 * run, such as times and addresses, are matched by patterns. The fake sender types go through
 * DescribeSender, whose result is handed to LogException together with the exception.
 */
#include "records/Log.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "ProgramFolder.h"
#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "records/DataFile.h"
#include "records/Settings.h"

using records::DescribeException;
using records::DescribeSender;
using records::ReportToTroubleShootingLog;
using records::TExceptionSender;
using records::TLog;
using records::TSettings;
using records::TTroubleShootingLog;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

// A piece of regular expression, not literal text; it checks the shape of the time, not its range.
const std::string Stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";

// regex_match has to cover the whole text, so an extra or missing line fails too. Literal dots and
// parentheses in a pattern need escaping.
bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

TEST(Log, LinesCarryTheTimeAndEndWithCrLf) {
    testsupport::TempFolder dir;
    const std::string path = dir / "check.log";
    {
        // The block ends the log's life before the file is read, so the check does not depend on
        // when text is flushed.
        TLog log(path);
        log.WriteLine("", true, false);
        log.WriteLine("started", true, false);
        // The second argument asks for the time, the third puts the text on a line of its own
        // below it.
        log.WriteLine("report", true, true);
        log.WriteText("plain", false, false);
        // A lone LF, a CRLF and a lone CR each become one CRLF, so the existing pair is not
        // doubled.
        log.WriteText("two\nlines\r\nand\rthree", false, false);
        // A null pointer is accepted and gives just the line end.
        log.WriteLine(nullptr, false, false);
    }
    std::string text = ReadWholeFile(path);
    EXPECT_TRUE(Matches(text, Stamp + "\r\n" +              // no blank after a lone time
                                  Stamp + " started\r\n" +  //
                                  Stamp + "\r\nreport\r\n"  //
                                          "plain\r\n"
                                          "two\r\nlines\r\nand\r\nthree\r\n"
                                          "\r\n"))
        << text;
    // The next log appends.
    {
        TLog log(path);
        log.WriteText("more", false, false);
    }
    // Dropping the first text.size() bytes leaves what the second log added. Had it truncated the
    // file, only 6 bytes would remain and substr would throw.
    EXPECT_EQ(ReadWholeFile(path).substr(text.size()), "more\r\n");
}

// The fakes have the members of QObject and its companions that a sender's description needs, so
// no Qt is required.
struct TFakeString {
    std::string text;
    std::string toStdString() const { return text; }
};
struct TFakeMetaObject {
    const char* name = "QPushButton";
    const char* className() const { return name; }
};
struct TFakeObject {
    bool widget = true;
    const TFakeMetaObject* metaObject() const { return &meta; }
    bool isWidgetType() const { return widget; }
    TFakeString objectName() const { return {"btnOK"}; }
    TFakeMetaObject meta;
};

// Declared in the unnamed namespace, which is why the expected report names it with the
// "(anonymous namespace)::" prefix.
class EUserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(Log, ALineThatFailedLetsTheNextOneThrough) {
    testsupport::TempFolder dir;
    const std::string path = dir / "check.log";
    TLog log(path);
    EXPECT_TRUE(log.WriteLine("one", false, false));
    {
        // "one\r\n" already takes 5 bytes, so a limit of 8 leaves no room for the next line.
        testsupport::FileSizeLimit full(8);
        EXPECT_FALSE(log.WriteLine("a line too long for the disk", false, false));
    }
    EXPECT_TRUE(log.WriteLine("two", false, false));
    const std::string text = ReadWholeFile(path);
    // Just the two ends are compared, because a part of the failed line may stand between them.
    EXPECT_EQ(text.substr(0, 5), "one\r\n");
    EXPECT_EQ(text.substr(text.size() - 5), "two\r\n");
}

TEST(TroubleShootingLog, AppendsOneReportPerException) {
    testsupport::ProgramFolder folder;
    const std::string path = folder / "TroubleShooting.log";
    EXPECT_FALSE(FileExists(path));
    {
        TTroubleShootingLog log;
        // An empty sender gives an address of zeros and no class or name line.
        log.LogException(TExceptionSender{}, EUserError("first\nproblem"), false);
    }
    // Two hex digits per byte of a pointer, so 16 zeros where pointers have 8 bytes.
    const std::string zeros(2 * sizeof(void*), '0');
    std::string first = ReadWholeFile(path);
    EXPECT_TRUE(Matches(first, Stamp + "\r\n"
                                       "HasAccountInChecking=No\r\n"
                                       "Sender=" + zeros + "\r\n"
                                       "Exception \\(anonymous namespace\\)::EUserError in module Mailkeep\\.\r\n"
                                       "first\r\nproblem\r\n"))
        << first;

    TFakeObject button;
    TFakeObject timer;
    timer.widget = false;
    // The namespace is expected to be dropped from the report, leaving TfrmFilters.
    timer.meta.name = "filterui::TfrmFilters";  // reported by the class's own name
    {
        TTroubleShootingLog log;
        log.LogException(DescribeSender(&button), std::make_exception_ptr(std::out_of_range("index")), true);
        // A thrown int has no what(), so its report names the type and ends with an empty message
        // line.
        log.LogException(DescribeSender(&timer), std::make_exception_ptr(42), false);
    }
    std::string all = ReadWholeFile(path);
    // Must hold before the substr below, which takes everything after the first report as new.
    ASSERT_EQ(all.compare(0, first.size(), first), 0) << "earlier reports stay first";
    std::string added = all.substr(first.size());
    EXPECT_TRUE(Matches(added, Stamp + "\r\n"
                                       "HasAccountInChecking=Yes\r\n"
                                       "Sender=[0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "}\r\n"
                                       "Sender.ClassName=QPushButton\r\n"
                                       "Sender.Name=btnOK\r\n"
                                       "Exception std::out_of_range in module Mailkeep\\.\r\nindex\r\n" +
                                       Stamp + "\r\n"
                                       "HasAccountInChecking=No\r\n"
                                       "Sender=[0-9A-F]+\r\n"
                                       "Sender.ClassName=TfrmFilters\r\n"  // not a control: no name line
                                       "Exception int in module Mailkeep\\.\r\n\r\n"))
        << added;
    char address[32];
    // Builds the address as the log prints it, in capitals and padded with zeros: 0x7FFC12345678
    // becomes 00007FFC12345678 with 8-byte pointers. The pattern above accepts any digits; this
    // ties them to the button itself.
    std::snprintf(address, sizeof address, "Sender=%0*lX\r\n", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&button)));
    EXPECT_NE(added.find(address), std::string::npos) << address;
}

TEST(TroubleShootingLog, AHandledFailureIsReportedWhenTheSettingsAskForIt) {
    testsupport::ProgramFolder folder;
    const std::string path = folder / "TroubleShooting.log";
    const auto failure = std::make_exception_ptr(std::runtime_error("filters file locked"));
    // Each TSettings here is a temporary, so the switch has to outlast the object for the next
    // call to see it.
    TSettings().SetTroubleShootingLogToFile(false);
    ReportToTroubleShootingLog({}, failure, false);
    EXPECT_FALSE(FileExists(path));

    TSettings().SetTroubleShootingLogToFile(true);
    ReportToTroubleShootingLog({}, failure, true);
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("HasAccountInChecking=Yes\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exception std::runtime_error in module Mailkeep.\r\nfilters file locked\r\n"),
              std::string::npos)
        << text;
}

TEST(TroubleShootingLog, DescriptionsAreCut) {
    std::string description = DescribeException(std::runtime_error(std::string(5000, 'x')));
    // The limit covers the whole description, prefix included, not just the message.
    EXPECT_EQ(description.size(), 1023u);
    // rfind with position 0 tests for a prefix, as it cannot match any later.
    EXPECT_EQ(description.rfind("Exception std::runtime_error in module ", 0), 0u);
    // A null exception_ptr cannot be rethrown to learn its type, so it needs an answer of its own.
    EXPECT_EQ(DescribeException(std::exception_ptr()).rfind("Exception (none)", 0), 0u);
}

TEST(TroubleShootingLog, ProgramExceptionsAreNamedByTheirClass) {
    const std::string description = DescribeException(records::ECannotOpenFile("Accounts.dat"));
    // The records:: prefix is left out for the program's own classes, whereas std:: stayed in the
    // reports above.
    EXPECT_EQ(description.rfind("Exception ECannotOpenFile in module ", 0), 0u) << description;
}

}  // namespace
