/*
 * Feeds a stream from a file through one buffer, refilled with pread at an offset kept here rather
 * than in the descriptor. The read position in the file is start_ plus the distance from eback()
 * to gptr(), so start_ and the buffer pointers must change together. underflow moves on to the
 * next stretch, while seekoff either moves inside the buffer or empties it for the next underflow
 * to fill.
 */
#include "platform/FileInStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {

namespace {
constexpr size_t BufferBytes = 64 * 1024;
}  // namespace

TFileReadBuffer::TFileReadBuffer(const std::string& path) : fd_(OpenPath(path, O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) buffer_.resize(BufferBytes);
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

TFileReadBuffer::~TFileReadBuffer() {
    if (fd_ >= 0) ::close(fd_);
}

TFileReadBuffer::int_type TFileReadBuffer::underflow() {
    if (fd_ < 0) return traits_type::eof();
    // Steps over the bytes already served: after a full first buffer, start_ goes from 0 to 65536.
    // After a seek outside the buffer it is empty and nothing is added.
    start_ += egptr() - eback();
    ssize_t got;
    do {
        got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(start_));
    } while (got < 0 && errno == EINTR);
    // An error reads as the end of the file.
    const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

TFileReadBuffer::pos_type TFileReadBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
    const pos_type failed(off_type(-1));
    if (fd_ < 0 || !(which & std::ios_base::in)) return failed;
    off_type base = start_ + (gptr() - eback());
    if (dir == std::ios_base::beg) {
        base = 0;
    } else if (dir == std::ios_base::end) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return failed;
        base = static_cast<off_type>(st.st_size);
    }
    const off_type target = base + offset;
    if (target < 0) return failed;
    // Within the bytes buffered: only the read position moves.
    if (target >= start_ && target <= start_ + (egptr() - eback())) {
        // The end of the buffered bytes counts as inside, since underflow carries on from there.
        // Asking for the position, a move by 0, also lands here and keeps the buffer.
        setg(eback(), eback() + (target - start_), egptr());
    } else {
        // A target past the end of the file is accepted; the next read then gets no bytes and
        // reports the end.
        start_ = target;
        setg(buffer_.data(), buffer_.data(), buffer_.data());
    }
    return pos_type(target);
}

TFileReadBuffer::pos_type TFileReadBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace platform
