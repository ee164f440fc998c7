#pragma once
// The fields of a record or header, listed once for both directions: one
// function names each field with its stored form, and a TRecordFields
// reading from or writing to the stream moves it. Every value is stored on
// its own, little-endian; nothing is ever copied as a whole structure. Like
// the stream, a transfer does nothing once the stream has failed, and a read
// that fails leaves the member as it was.
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/Stream.h"

namespace records {

class TRecordFields {
public:
    enum TDirection { FromStream, ToStream };

    TRecordFields(platform::TStream& stream, TDirection direction) : Stream(stream), direction_(direction) {}

    bool Reading() const { return direction_ == FromStream; }
    bool Writing() const { return direction_ == ToStream; }
    bool Good() const { return Stream.Good(); }

    // Fixed-size values (bool, 8-, 16-, 32-bit integers, double); a bool is
    // one byte, 0 or 1 written, any non-zero byte read as true.
    template <typename T>
    TRecordFields& operator()(T& value) {
        if constexpr (std::is_same_v<T, int16_t>) {
            // Stored as its 16 bits.
            uint16_t bits = static_cast<uint16_t>(value);
            (*this)(bits);
            value = static_cast<int16_t>(bits);
        } else if (Reading()) {
            platform::Read(Stream, value);
        } else if constexpr (std::is_same_v<T, bool>) {
            platform::WriteBool(Stream, value);
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            platform::WriteU8(Stream, value);
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            platform::WriteU16(Stream, value);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            platform::WriteU32(Stream, value);
        } else if constexpr (std::is_same_v<T, int32_t>) {
            platform::WriteI32(Stream, value);
        } else {
            static_assert(std::is_same_v<T, double>, "no stored form for this type");
            platform::WriteDouble(Stream, value);
        }
        return *this;
    }
    template <typename T, size_t N>
    TRecordFields& operator()(std::array<T, N>& values) {
        for (T& value : values) (*this)(value);
        return *this;
    }

    // Text in a zero-padded field of `width` bytes.
    TRecordFields& Text(std::string& text, int width);
    // The same, scrambled (passwords).
    TRecordFields& ScrambledText(std::string& text, int width);
    // Text in exactly `length` bytes (its length stored elsewhere): written
    // cut or zero-padded to that length, read up to the first zero byte.
    TRecordFields& Bytes(std::string& text, uint16_t length);
    // A block that reads and writes itself (Read, Write).
    template <typename TBlock>
    TRecordFields& Block(TBlock& block) {
        if (Reading())
            block.Read(Stream);
        else
            block.Write(Stream);
        return *this;
    }

    platform::TStream& Stream;

private:
    TDirection direction_;
};

// One field in place. The Here forms address the field `fieldOffset` bytes
// into the record that starts at the stream's position, clearing an earlier
// failure first; the At forms the field `fieldOffset` bytes after `start` (a
// record's offset in the file, or 0 for a header field). A failed read gives
// the fallback.
template <typename T>
T ReadFieldHere(platform::TStream& stream, int64_t fieldOffset, T fallback = T{}) {
    stream.Clear();
    stream.SeekRelative(fieldOffset);
    TRecordFields(stream, TRecordFields::FromStream)(fallback);
    return fallback;
}

template <typename T>
void WriteFieldHere(platform::TStream& stream, int64_t fieldOffset, T value) {
    stream.Clear();
    stream.SeekRelative(fieldOffset);
    TRecordFields(stream, TRecordFields::ToStream)(value);
}

template <typename T>
T ReadFieldAt(platform::TStream& stream, int64_t start, int64_t fieldOffset, T fallback = T{}) {
    stream.Clear();
    stream.Seek(start);
    stream.SeekRelative(fieldOffset);
    TRecordFields(stream, TRecordFields::FromStream)(fallback);
    return fallback;
}

template <typename T>
void WriteFieldAt(platform::TStream& stream, int64_t start, int64_t fieldOffset, T value) {
    stream.Clear();
    stream.Seek(start);
    stream.SeekRelative(fieldOffset);
    TRecordFields(stream, TRecordFields::ToStream)(value);
}

}  // namespace records
