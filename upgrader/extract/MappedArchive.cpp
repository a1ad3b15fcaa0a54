#include "MappedArchive.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Big enough that mapping costs next to nothing, small enough that the
// memory in use does not grow with the archive.
constexpr off_t kWindowBytes = 1 << 20;

// Where a fault while reading goes back to; set only during Read(), on the
// thread that reads.
thread_local sigjmp_buf* t_readFault = nullptr;

void OnBusError(int signal, siginfo_t*, void*)
{
    if (t_readFault) siglongjmp(*t_readFault, 1);
    // Not a read of ours: with the default action restored, the faulting
    // access runs again and ends the program as a bus error would.
    std::signal(signal, SIG_DFL);
}

}  // namespace

MappedArchive::CutShort::CutShort() : std::runtime_error("the archive was cut short while it was read") {}

MappedArchive::MappedArchive(const std::string& path)
{
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (m_fd < 0 || fstat(m_fd, &status) != 0) {
        const int error = errno;
        if (m_fd >= 0) close(m_fd);
        throw std::system_error(error, std::generic_category(), path);
    }
    m_size = status.st_size;
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &m_previousHandler);
}

MappedArchive::~MappedArchive()
{
    Unmap();
    close(m_fd);
    sigaction(SIGBUS, &m_previousHandler, nullptr);
}

int MappedArchive::Open(archive* in)
{
    archive_read_set_callback_data(in, this);
    archive_read_set_read_callback(in, NextWindow);
    archive_read_set_skip_callback(in, Skip);
    archive_read_set_seek_callback(in, Seek);
    return Read([in] { return archive_read_open1(in); });
}

// Nothing between here and the faulting read has anything to clean up: the
// call is a lambda over libarchive's C code.
int MappedArchive::Read(const std::function<int()>& call)
{
    sigjmp_buf fault;
    if (sigsetjmp(fault, 1) != 0) {
        t_readFault = nullptr;
        throw CutShort();
    }
    t_readFault = &fault;
    const int result = call();
    t_readFault = nullptr;
    return result;
}

// libarchive keeps the previous window until it asks for the next one.
la_ssize_t MappedArchive::NextWindow(archive* in, void* self, const void** buffer)
{
    return static_cast<MappedArchive*>(self)->Map(in, buffer);
}

la_ssize_t MappedArchive::Map(archive* in, const void** buffer)
{
    Unmap();
    if (m_position >= m_size) return 0;
    const off_t start = m_position - m_position % sysconf(_SC_PAGESIZE);
    const off_t length = std::min(kWindowBytes, m_size - m_position);
    m_windowBytes = static_cast<size_t>(m_position - start + length);
    void* window = mmap(nullptr, m_windowBytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_fd, start);
    if (window == MAP_FAILED) {
        archive_set_error(in, errno, "cannot map the archive");
        return ARCHIVE_FATAL;
    }
    m_window = window;
    *buffer = static_cast<const char*>(window) + (m_position - start);
    m_position += length;
    return length;
}

void MappedArchive::Unmap()
{
    if (m_window) munmap(m_window, m_windowBytes);
    m_window = nullptr;
}

la_int64_t MappedArchive::Skip(archive*, void* self, la_int64_t request)
{
    auto& file = *static_cast<MappedArchive*>(self);
    const la_int64_t left = std::max<la_int64_t>(0, file.m_size - file.m_position);
    const la_int64_t skipped = std::clamp<la_int64_t>(request, 0, left);
    file.m_position += skipped;
    return skipped;
}

la_int64_t MappedArchive::Seek(archive* in, void* self, la_int64_t offset, int whence)
{
    auto& file = *static_cast<MappedArchive*>(self);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.m_position : file.m_size;
    if (base + offset < 0) {
        archive_set_error(in, EINVAL, "seek before the start of the archive");
        return ARCHIVE_FATAL;
    }
    file.m_position = base + offset;
    return file.m_position;
}
