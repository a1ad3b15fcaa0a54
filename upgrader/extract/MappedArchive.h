#pragma once

#include <archive.h>

#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

// An archive file handed to libarchive a window at a time through a
// read-only memory map instead of read(2). The bytes are not copied out of
// the page cache first, and that copy is a fifth of the time it takes to
// unpack an uncompressed archive.
//
// Should another program cut the file short while it is read, touching a
// mapped page past its new end raises SIGBUS. Every libarchive call that
// reads the file therefore goes through Read(), which turns that fault into
// CutShort; the reader it was working in is then left mid-call and must not
// be used again, only freed.
class MappedArchive {
public:
    struct CutShort : std::runtime_error {
        CutShort();
    };

    // Throws std::system_error when the file cannot be opened.
    explicit MappedArchive(const std::string& path);
    ~MappedArchive();
    MappedArchive(const MappedArchive&) = delete;
    MappedArchive& operator=(const MappedArchive&) = delete;

    // Opens the reader on this file (which must outlive the reading).
    int Open(archive* in);

    // Runs one libarchive call that reads the file and returns its result.
    int Read(const std::function<int()>& call);

private:
    static la_ssize_t NextWindow(archive* in, void* self, const void** buffer);
    static la_int64_t Skip(archive* in, void* self, la_int64_t request);
    static la_int64_t Seek(archive* in, void* self, la_int64_t offset, int whence);
    la_ssize_t Map(archive* in, const void** buffer);
    void Unmap();

    int m_fd = -1;
    off_t m_size = 0;
    off_t m_position = 0;
    void* m_window = nullptr;
    size_t m_windowBytes = 0;
    struct sigaction m_previousHandler {};
};
