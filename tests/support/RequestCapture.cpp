/*
 * Captures a single HTTP request on a loopback listener. The constructor binds and listens, then
 * starts a thread that accepts one connection, reads until the head and the body that its
 * Content-Length announces have arrived, sends the fixed reply and closes. The result goes through
 * a promise, and its shared future lets head() and body() block until Serve has finished, with
 * both reading the same pair. The destructor shuts the listener down before joining, so a Serve
 * still waiting in accept fails and sets an empty result.
 */
#include "RequestCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace tallygate::test {

namespace {

// Only these three spellings of the header name are matched, and any other mix of case counts as
// no body; strtoul skips leading spaces and stops at the first non-digit, so "\r\nContent-Length:
// 12\r\n" gives 12.
std::size_t ContentLength(const std::string& head) {
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:", "\r\nCONTENT-LENGTH:"}) {
        const auto at = head.find(name);
        if (at != std::string::npos) return std::strtoul(head.c_str() + at + std::string(name).size(), nullptr, 10);
    }
    return 0;
}

}  // namespace

RequestCapture::RequestCapture(std::string reply)
    : reply_(std::move(reply)), request_(received_.get_future().share()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // A backlog of one is enough, because only one connection is ever accepted.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RequestCapture::~RequestCapture() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string RequestCapture::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RequestCapture::head() { return request_.get().first; }
std::string RequestCapture::body() { return request_.get().second; }

void RequestCapture::Serve() {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
        received_.set_value({});
        return;
    }
    std::string data;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    // Reading goes on until the blank line that ends the head is found and the data holds the
    // head, its four CR LF CR LF bytes and the announced body: with headEnd 100 and Content-Length
    // 20 it stops at 124 bytes.
    while (headEnd == std::string::npos || data.size() < headEnd + 4 + ContentLength(data.substr(0, headEnd))) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        // A closed or failed connection ends the read with whatever has arrived so far.
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        headEnd = data.find("\r\n\r\n");
    }
    ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    ::close(connection);
    // Without a complete head, all the bytes received count as the head and the body is empty.
    if (headEnd == std::string::npos) {
        received_.set_value({data, {}});
    } else {
        received_.set_value({data.substr(0, headEnd), data.substr(headEnd + 4)});
    }
}

}  // namespace tallygate::test
