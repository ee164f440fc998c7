#pragma once
// Multi-line texts between a memo control and their stored form: line
// breaks stored as CR LF, and the byte limit of a stored field.
#include <string>

#include <QString>

class QPlainTextEdit;

namespace records::widgets {

// A memo's text as stored (line breaks as CR LF), and a stored text as a
// memo shows it.
std::string MemoTextToStored(const QString& text);
QString StoredToMemoText(const std::string& text);
// The bytes the text takes when stored.
int StoredByteCount(const QString& text);

// Limits the memo to maxBytes bytes as stored, counting line breaks as
// CR LF; a single-line memo takes no line break at all. An edit that would
// not fit is undone whole.
void LimitMemoBytes(QPlainTextEdit* memo, int maxBytes, bool singleLine);

}  // namespace records::widgets
