#pragma once
// The two conversions of a message part's text, shared by the compressor
// (texts reduced to their words for matching) and the formatter (HTML turned
// into readable plain text). Free functions over 8-bit texts; no state.
//
// Texts are UTF-8 where they came from a decoded message (bytes 128 to 255
// count as word characters, so multi-byte characters stay inside words).
// Character references therefore produce UTF-8: a numeric reference gives its
// character's UTF-8 bytes (128 to 159 taken as the web's Windows Latin
// reading, as browsers do), and the named ones "copy", "reg", "pound" and
// "yen" give their characters likewise.
//
// An "&" that is not closed by ";" ends its reference at the first character
// that cannot belong to a name (or after 32 name characters, or at the end of
// the text) and is kept as it stood, so "Terms & conditions" loses nothing.
#include <string>

namespace filtering {

// True for the ASCII blanks (tab, LF, VT, FF, CR, space) and the 32 printable
// ASCII characters that are neither letters, digits nor space.
bool IsBlankOrPunctuation(char c);

// The replacement of the character reference whose name (the text between
// "&" and ";") is given. Numeric references ("#65", "#x41") give their
// character; 0, values that are no character and names that are not numbers
// give one blank. With namedTable on, "lt", "gt", "quot", "amp", "copy",
// "reg", "pound" and "yen" (compared with case) give their character; every
// other name gives one blank.
std::string DecodeHtmlEntity(const std::string& name, bool namedTable);

// The replacement of a tag (name compared ignoring case) and whether it is a
// block tag: blockquote, body, dl, h1-h6, ol, p, pre, table, ul give CRLF CRLF;
// br, caption, div, hr, li, tr give CRLF; td and th one blank (not block);
// every other tag nothing.
std::string LookUpHtmlTag(const std::string& name, bool& isBlock);

// The words of the text (runs of characters that are neither blanks nor
// punctuation) separated by single blanks.
std::string CompressPlainText(const std::string& text);
// CompressPlainText(text) into `words` and LowerCaseText of it into
// `wordsLower`, and with `lower` LowerCaseText(text) into it, in one pass
// over the text.
void LowerAndCompressPlainText(const std::string& text, std::string* lower, std::string& words,
                               std::string& wordsLower);
// The same with either compressed text left out (null: not made).
void LowerAndCompressPlainText(const std::string& text, std::string* lower, std::string* words,
                               std::string* wordsLower);
// The lengths of the texts LowerAndCompressPlainTextInto wrote.
struct TPlainTextLengths {
    size_t lower = 0, words = 0, wordsLower = 0;
};
// The same into kept room: each text given is written from its start with
// a zero after it, its string grown where it is too short but never cut
// (what lies beyond is left as it was, so that room kept from a longer text
// needs no clearing); the texts' lengths are returned.
TPlainTextLengths LowerAndCompressPlainTextInto(const std::string& text, std::string* lower, std::string* words,
                                                std::string* wordsLower);
// The same after dropping tags and resolving numeric references (named
// references count as a blank). Never longer than the input.
std::string CompressHtmlText(const std::string& text);
// The same into `out` (not the text itself), reusing its room.
void CompressHtmlText(const std::string& text, std::string& out);
// The same into kept room, as LowerAndCompressPlainTextInto; the length.
// With `markup`, what the compressed text leaves out of the input goes there
// the same way (its length into `markupLength`): each tag from its "<" to its
// ">" (or the end) and each reference it decodes from its "&" to its ";",
// as written, each followed by a blank. Every word of the input lies in the
// compressed text or in one of them.
size_t CompressHtmlTextInto(const std::string& text, std::string& out, std::string* markup = nullptr,
                            size_t* markupLength = nullptr);
// Readable plain text of an HTML text: tags dropped, line breaks where block
// elements were, blanks collapsed, <pre> kept as it is, title, style and
// script dropped, references resolved.
std::string HtmlToText(const std::string& text);

}  // namespace filtering
