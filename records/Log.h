#pragma once
// Text logs: TLog appends time-stamped lines to a file, every line ended by
// CR LF; TTroubleShootingLog appends a report of an unhandled exception of
// the user interface to "TroubleShooting.log" in the program folder.
#include <exception>
#include <string>

#include "platform/Stream.h"

namespace records {

class TLog {
public:
    // Opens the file for appending (created when missing) through
    // OpenFileStreamWithRetry; raises ECannotOpenFile as that routine does.
    // A log that is itself where failures are told (fatal: false) raises
    // without the fatal file error: the program does not end over it.
    explicit TLog(const std::string& fileName, bool fatal = true);
    virtual ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    // One line: with the time, the current date and time first, followed by
    // a blank (or a line end when breakAfterTime is set) unless the text is
    // empty; then the text and a line end; then the file is flushed. Line
    // breaks inside the text are written as CR LF. False when the line did
    // not reach the file; the next line then opens the file again.
    bool WriteLine(const char* text, bool withTime, bool breakAfterTime);
    bool WriteText(const std::string& text, bool withTime, bool breakAfterTime);

protected:
    std::string fileName_;
    platform::TFileStream stream_;
};

// Who was handling an event when the exception escaped: built by the user
// interface (see DescribeSender), so that this layer needs no widgets.
struct TExceptionSender {
    const void* Address = nullptr;  // nullptr: no sender
    std::string ClassName;
    bool IsControl = false;         // a widget: its Name is reported too
    std::string Name;
};

// The sender of a Qt object (any class with metaObject(), isWidgetType()
// and objectName()); nullptr gives "no sender".
template <class TObject>
TExceptionSender DescribeSender(const TObject* object) {
    TExceptionSender sender;
    if (!object) return sender;
    sender.Address = object;
    // The class's own name: a namespace the class sits in is not part of it.
    const std::string qualified = object->metaObject()->className();
    const auto colons = qualified.rfind("::");
    sender.ClassName = colons == std::string::npos ? qualified : qualified.substr(colons + 2);
    sender.IsControl = object->isWidgetType();
    if (sender.IsControl) sender.Name = object->objectName().toStdString();
    return sender;
}

class TTroubleShootingLog : public TLog {
public:
    TTroubleShootingLog();
    // Appends one report: a line with the date and time alone,
    // "HasAccountInChecking=Yes|No", "Sender=<address in hexadecimal>", for a
    // sender "Sender.ClassName=", for a control "Sender.Name=", then the
    // exception's description (class, module and message, at most 1023
    // characters).
    void LogException(const TExceptionSender& sender, std::exception_ptr exception, bool checking);
    void LogException(const TExceptionSender& sender, const std::exception& exception, bool checking);
    // A report whose last line is the text of a failure that raised nothing.
    void LogFailure(const TExceptionSender& sender, const std::string& failure, bool checking);

private:
    void WriteReport(const TExceptionSender& sender, const std::string& description, bool checking);
};

// Appends a report of the failure to "TroubleShooting.log" when the settings
// ask for that log: for a failure that its code handles and would otherwise
// leave no trace. Never raises: a report that cannot be written goes to the
// standard error output instead (after the open's own handling, see
// OpenFileStreamWithRetry). Reports of two threads may interleave, so workers
// leave it to the main thread.
void ReportToTroubleShootingLog(const TExceptionSender& sender, std::exception_ptr failure, bool checking);
// The same for a failure told by its text alone.
void ReportToTroubleShootingLog(const TExceptionSender& sender, const std::string& failure, bool checking);

// What failed, for a box or a log line: the exception's message; for one
// without a message (no std::exception, or an empty one) a sentence that
// names its class.
std::string FailureText(std::exception_ptr failure);

// "Exception <class> in module <program>.\n<message>", cut to 1023 characters.
std::string DescribeException(std::exception_ptr exception);
std::string DescribeException(const std::exception& exception);

}  // namespace records
