/*
 * Gives record tests a private program folder and a way to spell out expected file contents
 * without using the code under test for the layout. Bytes appends to one string and returns
 * itself, so a chain of calls reads in file order; SameBytes then compares the result with what
 * was read from disk. The scrambled fields are the exception: they go through the program's own
 * encoder.
 */
#pragma once
// A program folder of its own for each test (with its data folders), and a
// builder for the expected bytes of stored records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "ProgramFolder.h"
#include "records/Global.h"
#include "records/Scrambler.h"
#include "records/SharedProcs.h"

class ProgramFolderTest : public ::testing::Test {
protected:
    // The parts are joined as they are, so the folder strings must bring their own slashes.
    std::string Data(const std::string& name) const { return dir_.Path() + records::DataFolderName + name; }
    std::string Mail(const std::string& name) const { return dir_.Path() + records::MailFolderName + name; }
    std::string Folder() const { return dir_.Path(); }

    static int Mode(const std::string& path) {
        struct stat st {};
        // A missing file gives -1, which no permission value can equal.
        return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }

    testsupport::ProgramFolder dir_;
};

// Little-endian bytes, field by field, as the files keep them.
class Bytes {
public:
    Bytes& u8(uint8_t v) {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& i32(int32_t v) {
        // Unsigned shifts keep negative values well defined: -1 becomes four 0xFF bytes.
        auto u = static_cast<uint32_t>(v);
        return u8(u & 0xFF).u8((u >> 8) & 0xFF).u8((u >> 16) & 0xFF).u8(u >> 24);
    }
    Bytes& f64(double v) {
        uint64_t u;
        // Copies the bit pattern, not the numeric value.
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    Bytes& text(const std::string& t, size_t width) {
        std::string field = t;
        // Pads with zeros but also cuts: a text as long as the width leaves no terminating zero.
        field.resize(width, '\0');
        s_ += field;
        return *this;
    }
    Bytes& scrambled(const std::string& t, size_t width) {
        std::string field = t;
        field.resize(width, '\0');
        // Encodes in place after padding, so the field keeps its width.
        records::EncodeText(field.data(), records::ScrambleKey(), -1);
        s_ += field;
        return *this;
    }
    Bytes& raw(const std::string& b) {
        s_ += b;
        return *this;
    }
    Bytes& header(const std::string& signature, uint8_t closed) {
        // 16 + 2 + 2 + 1 = 21 bytes, with the closed flag at offset 20.
        return text(signature, 16).u16(1).u16(0).u8(closed);
    }
    Bytes& begin() { return u16(0x6379); }
    Bytes& end() { return u16(0x637A); }
    // The reference lasts as long as the builder; from a temporary, use it within the same
    // expression or copy it.
    const std::string& str() const { return s_; }
    size_t size() const { return s_.size(); }

private:
    std::string s_;
};

// The first difference of two byte strings, for readable failures.
inline ::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // If one string is a prefix of the other, the reported offset is the shorter length.
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                         << ", first difference at offset " << i;
}
