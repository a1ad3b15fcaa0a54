#include "ConnectionStream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tallysim {

namespace {

// How often a waiting connection looks whether the server is stopping.
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr std::size_t kReadSize = 16384;
constexpr char kHeadEnd[] = "\r\n\r\n";

using Address = int (*)(int, sockaddr*, socklen_t*);

void NumericAddress(socket_t sock, Address which, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (which(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return;
    }
    ip = host;
    port = std::atoi(service);
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, Limits limits, std::function<bool()> stopping)
    : sock_(sock), limits_(limits), stopping_(std::move(stopping)), deadline_(Clock::now() + limits.head) {}

bool ConnectionStream::AwaitRequest(Clock::duration idle) {
    if (!usable_) return false;
    if (offset_ == buffer_.size() && !WaitFor(POLLIN, Clock::now() + idle)) return false;
    deadline_ = Clock::now() + limits_.head;
    inHead_ = true;
    headEndMatched_ = 0;
    return true;
}

bool ConnectionStream::WaitFor(short events, Clock::time_point deadline) const {
    for (;;) {
        if (stopping_()) return false;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const auto slice = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, kSlice));
        pollfd wait{sock_, events, 0};
        const int ready = poll(&wait, 1, static_cast<int>(slice.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool ConnectionStream::is_readable() const { return offset_ < buffer_.size() || WaitFor(POLLIN, deadline_); }

short ConnectionStream::PollNow(short events) const {
    pollfd now{sock_, events, 0};
    return poll(&now, 1, 0) == 1 ? now.revents : 0;
}

// A write the socket takes at once goes out even while the server stops:
// only waiting for room ends with a stop, so an answer that was already
// settled still reaches its client.
bool ConnectionStream::is_writable() const {
    return !writeFailed_ && (PollNow(POLLOUT) != 0 || WaitFor(POLLOUT, Clock::now() + limits_.write));
}

bool ConnectionStream::PeerWaiting() const { return !writeFailed_ && PollNow(POLLOUT | POLLRDHUP) == POLLOUT; }

// A read that finds nothing before the deadline ends the connection: the
// library reads a request's head byte by byte, so a per-read limit alone
// would let a client hold a worker for ever by sending a byte now and then.
bool ConnectionStream::Fill() {
    if (!WaitFor(POLLIN, deadline_)) {
        usable_ = false;
        return false;
    }
    buffer_.resize(kReadSize);
    const ssize_t received = recv(sock_, buffer_.data(), buffer_.size(), 0);
    buffer_.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    offset_ = 0;
    if (received <= 0) usable_ = false;
    return received > 0;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (offset_ == buffer_.size() && !Fill()) return -1;
    const std::size_t count = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, count);
    offset_ += count;
    Track(ptr, count);
    return static_cast<ssize_t>(count);
}

void ConnectionStream::Track(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && inHead_; ++i) {
        headEndMatched_ = data[i] == kHeadEnd[headEndMatched_] ? headEndMatched_ + 1 : (data[i] == '\r' ? 1 : 0);
        if (headEndMatched_ == 4) {
            inHead_ = false;
            deadline_ = Clock::now() + limits_.body;
        }
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    const ssize_t sent = is_writable() ? send(sock_, ptr, size, MSG_NOSIGNAL) : -1;
    if (sent < 0) {
        usable_ = false;
        writeFailed_ = true;
    }
    return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    NumericAddress(sock_, getpeername, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    NumericAddress(sock_, getsockname, ip, port);
}

}  // namespace tallysim
