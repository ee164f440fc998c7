/*
 * Appends text lines to log files and turns exceptions into readable descriptions for them. TLog
 * assembles a line, converts its line ends and flushes it, and opens the file again on the write
 * after a failed one. TTroubleShootingLog builds a report of several such lines, beginning with
 * one that holds the time alone. The two ReportToTroubleShootingLog functions open that log for a
 * single report if the settings ask for it, and fall back to the standard error. FailureText and
 * DescribeException rethrow a stored exception to learn its class and message.
 */
#include "records/Log.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/StringTable.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"

namespace records {

namespace {

// Counted in bytes and applied before WriteText widens line breaks to CR LF, so the text in the
// file can be slightly longer.
constexpr size_t MaxExceptionDescription = 1023;

// Every line break (CR LF, lone CR, lone LF) as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // The LF of a CR LF pair is skipped, so the pair gives one break. An LF followed by a
            // CR is no pair and gives two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Exceptions of the record, filter and window layers are named as
// their classes were before those layers had namespaces of their own.
std::string WithoutLayerNamespace(std::string name) {
    // The first match returns, so "app::models::" must stand before "app::": in the other order
    // "app::models::TItem" would come out as "models::TItem". Just the leading prefix goes; a
    // namespace inside template arguments stays.
    for (const char* layer : {"records::", "filtering::", "app::models::", "app::"}) {
        const std::string prefix = layer;
        if (name.compare(0, prefix.size(), prefix) == 0) return name.substr(prefix.size());
    }
    return name;
}

std::string Demangle(const char* name) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter. When it fails,
    // the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return WithoutLayerNamespace(status == 0 && plain ? std::string(plain.get()) : std::string(name));
}

std::string Describe(const std::string& className, const std::string& message) {
    std::string program = platform::ExtractFileName(AppInfo.ExePath);
    std::string text = "Exception " + className + " in module " + program + ".\n" + message;
    if (text.size() > MaxExceptionDescription) text.resize(MaxExceptionDescription);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TLog

TLog::TLog(const std::string& fileName, bool fatal) : fileName_(fileName) {
    if (fatal) {
        OpenFileStreamWithRetry(stream_, fileName, platform::TOpenMode::Append);
        return;
    }
    // The non-fatal way raises ECannotOpenFile with the cause and leaves the handling to the
    // caller.
    std::string cause;
    if (!TryOpenFileStream(stream_, fileName, platform::TOpenMode::Append, cause)) throw ECannotOpenFile(fileName, cause);
}

TLog::~TLog() { stream_.Close(); }

bool TLog::WriteLine(const char* text, bool withTime, bool breakAfterTime) {
    // A std::string must not be built from a null pointer, so null is written as an empty line.
    return WriteText(text ? std::string(text) : std::string(), withTime, breakAfterTime);
}

bool TLog::WriteText(const std::string& text, bool withTime, bool breakAfterTime) {
    if (stream_.Failed() || !stream_.IsOpen()) {
        // The last line did not get through (a full disk, a file removed
        // under us): start again on a fresh descriptor.
        stream_.Close();
        stream_.Clear();
        stream_.Open(fileName_, platform::TOpenMode::Append);
    }
    std::string line;
    if (withTime) {
        line = platform::DateTimeToStr(platform::Now());
        if (!text.empty()) line += breakAfterTime ? "\n" : " ";
    }
    line += text;
    line += "\n";
    // Converted once the line is complete, so the break after the time, breaks inside the text and
    // the final line end all come out alike: "a\nb" is written as a, CR LF, b, CR LF.
    line = WithCrLf(line);
    stream_.WriteBytes(line.data(), line.size());
    // Flushed line by line, so a failure is told for this line and not for a later one.
    return stream_.Flush();
}

// ---------------------------------------------------------------------------
// TTroubleShootingLog

// The log that failures are told in is not boxed about itself: a report it
// cannot take goes to the standard error (ReportToTroubleShootingLog).
TTroubleShootingLog::TTroubleShootingLog() : TLog(AppInfo.Folder + TroubleShootingLogFileName, false) {}

void TTroubleShootingLog::LogException(const TExceptionSender& sender, const std::exception& exception,
                                       bool checking) {
    WriteReport(sender, DescribeException(exception), checking);
}

void TTroubleShootingLog::LogException(const TExceptionSender& sender, std::exception_ptr exception,
                                       bool checking) {
    WriteReport(sender, DescribeException(exception), checking);
}

void TTroubleShootingLog::LogFailure(const TExceptionSender& sender, const std::string& failure, bool checking) {
    WriteReport(sender, failure, checking);
}

void TTroubleShootingLog::WriteReport(const TExceptionSender& sender, const std::string& description,
                                      bool checking) {
    WriteText("", true, false);
    WriteText(std::string("HasAccountInChecking=") + (checking ? "Yes" : "No"), false, false);
    // Two hexadecimal digits for each byte of a pointer and the closing zero: 17 characters where
    // pointers have 8 bytes. The zero padding writes a missing sender as sixteen zeros there.
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)),
                  reinterpret_cast<uintptr_t>(sender.Address));
    WriteText(std::string("Sender=") + address, false, false);
    if (sender.Address) {
        WriteText("Sender.ClassName=" + sender.ClassName, false, false);
        if (sender.IsControl) WriteText("Sender.Name=" + sender.Name, false, false);
    }
    WriteText(description, false, false);
}

void ReportToTroubleShootingLog(const TExceptionSender& sender, std::exception_ptr failure, bool checking) {
    try {
        // The log object lives for this one statement, so the file is open just for the report.
        // Reading the setting stands inside the try as well, so a std::exception from it also ends
        // at the standard error.
        if (TSettings().GetTroubleShootingLogToFile()) TTroubleShootingLog().LogException(sender, failure, checking);
    } catch (const std::exception& e) {
        // The report is a help, never a second failure.
        std::fprintf(stderr, "%s\n(%s)\n", DescribeException(failure).c_str(), e.what());
    }
}

void ReportToTroubleShootingLog(const TExceptionSender& sender, const std::string& failure, bool checking) {
    try {
        if (TSettings().GetTroubleShootingLogToFile()) TTroubleShootingLog().LogFailure(sender, failure, checking);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n(%s)\n", failure.c_str(), e.what());
    }
}

std::string FailureText(std::exception_ptr failure) {
    // Stays "(none)" for a null pointer, which must not reach rethrow_exception.
    std::string className = "(none)";
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            // A message wins over the class name: runtime_error("disk full") gives "disk full",
            // while one with an empty message goes on to the sentence that names its class.
            if (e.what() && *e.what()) return e.what();
            className = Demangle(typeid(e).name());
        } catch (...) {
            // A thrown value that is no std::exception offers no object to ask here, so the C++
            // runtime is asked for the type being handled; for "throw 5" that is int.
            const std::type_info* type = abi::__cxa_current_exception_type();
            className = type ? Demangle(type->name()) : "(unknown)";
        }
    }
    return platform::FmtLoadStr(sUnexpectedFailure, {className});
}

std::string DescribeException(const std::exception& exception) {
    // typeid on a reference to a polymorphic class gives the class of the actual object, so a
    // derived exception is named as itself and not as std::exception.
    return Describe(Demangle(typeid(exception).name()), exception.what());
}

std::string DescribeException(std::exception_ptr exception) {
    if (!exception) return Describe("(none)", "");
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return DescribeException(e);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return Describe(type ? Demangle(type->name()) : "(unknown)", "");
    }
}

}  // namespace records
