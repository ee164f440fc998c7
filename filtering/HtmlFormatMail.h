#pragma once
// "HtmlFormatMail.txt" in the data folder: lines that mark a text as HTML
// mail (a part labelled plain text that holds one is not taken as plain).
// Loaded once and then only read, by several threads at once.
#include <string>
#include <vector>

namespace filtering {

class THtmlFormatMail {
public:
    // Loads the markers, lower-cased; none when the file is missing.
    THtmlFormatMail();
    // Markers given directly (already as they stand in the file).
    explicit THtmlFormatMail(const std::vector<std::string>& markers);

    int Count() const { return static_cast<int>(markers_.size()); }
    // Some marker (a whole line, blanks included) occurs in the text, ignoring
    // case; an empty marker never does.
    bool IsHtmlFormat(const std::string& text) const;

private:
    std::vector<std::string> markers_;
};

}  // namespace filtering
