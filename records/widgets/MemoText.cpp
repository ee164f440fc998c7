/*
 * Converts line breaks between a memo and its stored text, and holds a memo to a byte limit by
 * measuring each edit in stored form. A text that fits becomes the one to fall back on; any other
 * is replaced by the last that did.
 */
#include "records/widgets/MemoText.h"

#include <algorithm>
#include <memory>

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include "platform/QtText.h"

namespace records::widgets {

std::string MemoTextToStored(const QString& text) {
    QString t = text;
    t.replace(QChar(0x2029), QChar('\n'));  // paragraph breaks of a selection
    // CR LF is folded to LF first; otherwise the next step would turn it into CR CR LF.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t.toStdString();
}

QString StoredToMemoText(const std::string& text) {
    QString t = platform::StoredTextToQString(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

// Counts UTF-8 bytes, not characters: "é" and a line break take 2 + 2 = 4.
int StoredByteCount(const QString& text) { return static_cast<int>(MemoTextToStored(text).size()); }

void LimitMemoBytes(QPlainTextEdit* memo, int maxBytes, bool singleLine) {
    // The last text that fitted: an edit that makes the text too long, or
    // puts a line break into a single-line memo, is undone.
    auto last = std::make_shared<QString>(memo->toPlainText());
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxBytes, singleLine, last] {
        const QString text = memo->toPlainText();
        const bool fits = StoredByteCount(text) <= maxBytes && !(singleLine && text.contains(QChar('\n')));
        if (fits) {
            *last = text;
            return;
        }
        // Read before setPlainText moves the cursor to the start.
        const int position = std::min(memo->textCursor().position(), static_cast<int>(last->size()));
        // Unblocked, setPlainText would emit textChanged and re-enter this handler.
        QSignalBlocker block(memo);
        memo->setPlainText(*last);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(std::max(0, std::min(position, static_cast<int>(last->size()))));
        memo->setTextCursor(cursor);
    });
}

}  // namespace records::widgets
