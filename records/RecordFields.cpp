/*
 * Moves the text fields of a record in the direction the transfer was made with, as padded,
 * scrambled or fixed-length bytes; returning the object lets a field list chain its calls.
 */
#include "records/RecordFields.h"

#include <cstring>
#include <vector>

#include "records/DataFileHeader.h"
#include "records/Scrambler.h"

using namespace platform;

namespace records {

TRecordFields& TRecordFields::Text(std::string& text, int width) {
    if (Reading())
        ReadFixedString(Stream, width, text);
    else
        WriteFixedString(Stream, text, width);
    return *this;
}

TRecordFields& TRecordFields::ScrambledText(std::string& text, int width) {
    if (!Stream.Good()) return *this;
    if (Writing()) {
        WriteScrambledString(Stream, text, width);
    } else {
        std::string read = ReadScrambledString(Stream, width);
        // The reader returns an empty string on failure, which must not replace the member.
        if (Stream.Good()) text = read;
    }
    return *this;
}

TRecordFields& TRecordFields::Bytes(std::string& text, uint16_t length) {
    if (!Stream.Good()) return *this;
    if (Writing()) {
        // A copy, so that cutting to the length leaves the caller's text whole.
        std::string bytes = text;
        bytes.resize(length, '\0');
        Stream.WriteBytes(bytes.data(), bytes.size());
    } else if (length == 0) {
        text.clear();
    } else {
        std::vector<char> bytes(length);
        if (Stream.ReadBytes(bytes.data(), bytes.size())) text.assign(bytes.data(), strnlen(bytes.data(), bytes.size()));
    }
    return *this;
}

}  // namespace records
