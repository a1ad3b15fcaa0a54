/*
 * Opens plain TCP connections to the simulator on loopback and sends a request in pieces, so tests
 * can see how the server treats requests that never finish. The constructor sends the head in one
 * go, and each SendNext adds one byte of the trickle. Ended checks without blocking whether the
 * server has closed the connection or answered. A Trickler drives a vector of clients from its own
 * thread at a fixed interval. Because that thread holds a reference to the vector, the vector must
 * outlive the Trickler and must not change while it runs.
 */
#include "SlowClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace tallysim::test {

SlowClient::SlowClient(int port, const std::string& head, std::string trickle)
    : sock_(socket(AF_INET, SOCK_STREAM, 0)), trickle_(std::move(trickle)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sock_ is checked here because it is created in the initializer list.
    if (sock_ < 0 || connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    // MSG_NOSIGNAL makes a closed connection return an error instead of raising SIGPIPE in the
    // test process. A short send also counts as a failure.
    if (!head.empty() && send(sock_, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) {
        throw std::runtime_error("cannot send the request head");
    }
}

SlowClient::~SlowClient() {
    if (sock_ >= 0) close(sock_);
}

SlowClient::SlowClient(SlowClient&& other) noexcept
    : sock_(std::exchange(other.sock_, -1)), trickle_(std::move(other.trickle_)), sent_(other.sent_) {}

bool SlowClient::SendNext() {
    if (sent_ == trickle_.size()) return false;
    // With MSG_DONTWAIT a full send buffer returns false at once. sent_ stays the same, so the
    // same byte is tried again on the next call.
    if (send(sock_, &trickle_[sent_], 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return false;
    ++sent_;
    return true;
}

bool SlowClient::Ended() const {
    // Timeout 0 makes this a check, not a wait. POLLIN covers an answer and end of input,
    // POLLRDHUP covers a peer that shut down, and poll always reports errors and hangups.
    pollfd wait{sock_, POLLIN | POLLRDHUP, 0};
    return poll(&wait, 1, 0) == 1;
}

std::string EndlessHead() {
    std::string head = "POST /Webapi/Router HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (head.size() < 100000) head += "X-Slow: " + std::to_string(head.size()) + "\r\n";
    return head;
}

std::string HeadOfBody(std::size_t bodyBytes) {
    return "POST /Webapi/Router HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"
           "Content-Length: " +
           std::to_string(bodyBytes) + "\r\n\r\n";
}

Trickler::Trickler(std::vector<SlowClient>& clients, std::chrono::milliseconds interval)
    : thread_([this, &clients, interval] {
          // done_ is read once per round, so destruction can take up to one interval plus one pass
          // over the clients.
          while (!done_) {
              for (SlowClient& client : clients) client.SendNext();
              std::this_thread::sleep_for(interval);
          }
      }) {}

Trickler::~Trickler() {
    done_ = true;
    // The thread is joined before done_ is destroyed, since the thread still reads it.
    thread_.join();
}

}  // namespace tallysim::test
