#pragma once
// A file read as a std::istream, a buffer at a time: opened through the
// layer (platform/FileSystem: a file in a held folder from the folder as
// held), read with pread from the descriptor, never whole into memory.
// Seeking (from the start, the position or the end) is allowed.
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace platform {

class TFileReadBuffer : public std::streambuf {
public:
    // The file opened read-only; IsOpen says whether it could be.
    explicit TFileReadBuffer(const std::string& path);
    ~TFileReadBuffer() override;
    TFileReadBuffer(const TFileReadBuffer&) = delete;
    TFileReadBuffer& operator=(const TFileReadBuffer&) = delete;
    bool IsOpen() const { return fd_ >= 0; }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    int fd_ = -1;
    std::vector<char> buffer_;
    // The file's offset of the buffer's first byte.
    off_type start_ = 0;
};

class TFileInStream : public std::istream {
public:
    explicit TFileInStream(const std::string& path) : std::istream(nullptr), buffer_(path) {
        rdbuf(&buffer_);
        if (!buffer_.IsOpen()) setstate(std::ios_base::failbit);
    }
    bool IsOpen() const { return buffer_.IsOpen(); }

private:
    TFileReadBuffer buffer_;
};

}  // namespace platform
