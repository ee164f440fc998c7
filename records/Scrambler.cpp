/*
 * Scrambles text byte by byte with one shared key and stores it as a fixed-width stream field or
 * an INI binary value. Encoding negates the bytes, shifts them by an offset that depends on the
 * key and the position, then reverses and regroups them; decoding undoes these steps in the
 * opposite order, so the two must change together. The key is a process-wide atomic, read anew for
 * each stored value.
 */
#include "records/Scrambler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/Utf8.h"

namespace records {

namespace {

std::atomic<int> currentKey{DefaultScrambleKey};

// For key 71 the two offsets are 71 and -142.
int OddOffset(int key) { return key % 255; }
// Reduced first so that no key, however large, overflows.
int EvenOffset(int key) { return -((2 * (key % 255)) % 255); }
// The remainder of a negative number is not positive in C++; adding 255 brings it into 0..254.
int Mod255(int v) { return ((v % 255) + 255) % 255; }

size_t EffectiveLength(const char* buffer, int length) {
    return length < 0 ? std::strlen(buffer) : static_cast<size_t>(length);
}

}  // namespace

int ScrambleKey() { return currentKey.load(); }
void SetScrambleKey(int key) { currentKey.store(key); }

void EncodeText(char* buffer, int key, int length) {
    size_t n = EffectiveLength(buffer, length);
    if (n == 0) return;
    auto* buf = reinterpret_cast<unsigned char*>(buffer);
    std::vector<unsigned char> work(n);
    for (size_t i = 0; i < n; ++i) work[i] = buf[i] == 0 ? 0 : static_cast<unsigned char>(256 - buf[i]);
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = work[i];
        if (b == 0) {
            buf[i] = 0;
            continue;
        }
        int offset = (i % 2 == 0) ? OddOffset(key) : EvenOffset(key);  // position i + 1
        // Shifts within 1..255, keeping 0 free as the terminator: 'A' (65) is 191 after negation,
        // and with offset 71 it becomes 516 % 255 + 1 = 7.
        buf[i] = static_cast<unsigned char>(Mod255(b + offset + 254) + 1);
    }
    for (size_t i = 0; i < n; ++i) work[i] = buf[n - 1 - i];
    size_t i = 0;
    // Rotates groups of three: the reversed "gfedcba" becomes "fegcbda". One or two bytes left
    // over stay in place.
    for (; i + 3 <= n; i += 3) {
        buf[i] = work[i + 1];
        buf[i + 1] = work[i + 2];
        buf[i + 2] = work[i];
    }
    for (; i < n; ++i) buf[i] = work[i];
}

void DecodeText(char* buffer, int key, int length) {
    size_t n = EffectiveLength(buffer, length);
    if (n == 0) return;
    auto* buf = reinterpret_cast<unsigned char*>(buffer);
    std::vector<unsigned char> work(n);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        work[i] = buf[i + 2];
        work[i + 1] = buf[i];
        work[i + 2] = buf[i + 1];
    }
    for (; i < n; ++i) work[i] = buf[i];
    for (size_t k = 0; k < n; ++k) buf[k] = work[n - 1 - k];
    for (size_t k = 0; k < n; ++k) {
        unsigned char b = buf[k];
        if (b == 0) continue;
        int offset = (k % 2 == 0) ? OddOffset(key) : EvenOffset(key);
        buf[k] = static_cast<unsigned char>(Mod255(b - offset + 254) + 1);
    }
    for (size_t k = 0; k < n; ++k)
        if (buf[k] != 0) buf[k] = static_cast<unsigned char>(256 - buf[k]);
}

void WriteScrambledString(platform::TStream& stream, const std::string& text, int width) {
    if (width <= 0) return;
    std::vector<char> buffer(static_cast<size_t>(width), '\0');
    // One byte less than the width, so that the length scan in EncodeText ends inside the buffer.
    std::string t = platform::Utf8Truncate(text, static_cast<size_t>(width - 1));
    std::memcpy(buffer.data(), t.data(), t.size());
    EncodeText(buffer.data(), ScrambleKey(), -1);
    stream.WriteBytes(buffer.data(), buffer.size());
}

std::string ReadScrambledString(platform::TStream& stream, int width) {
    if (width <= 0) return "";
    std::vector<char> buffer(static_cast<size_t>(width), '\0');
    if (!stream.ReadBytes(buffer.data(), buffer.size())) return "";
    // A damaged field may hold no zero byte; DecodeText needs one to find the end.
    buffer.back() = '\0';
    DecodeText(buffer.data(), ScrambleKey(), -1);
    return std::string(buffer.data());
}

bool WriteIniPassword(platform::TIniFile& ini, const std::string& section, const std::string& key,
                      const std::string& text) {
    if (text.empty()) return ini.DeleteKey(section, key);
    // Cut at the first zero byte, because encoding stops there.
    std::string bytes = text.substr(0, text.find('\0'));
    bytes.push_back('\0');
    EncodeText(bytes.data(), ScrambleKey(), -1);
    return ini.WriteBinary(section, key, bytes);
}

std::string ReadIniPassword(const platform::TIniFile& ini, const std::string& section, const std::string& key) {
    if (!ini.ValueExists(section, key)) return "";
    std::string bytes = ini.ReadBinary(section, key);
    if (bytes.empty()) return "";
    bytes.back() = '\0';
    DecodeText(bytes.data(), ScrambleKey(), -1);
    return std::string(bytes.c_str());
}

}  // namespace records
