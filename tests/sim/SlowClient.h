#pragma once
// Clients that send their request a byte at a time, as a slow-loris attack
// does, to 127.0.0.1 only.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tallysim::test {

class SlowClient {
public:
    // Connects to 127.0.0.1:port and sends head at once; trickle is sent
    // later, one byte a call of SendNext.
    SlowClient(int port, const std::string& head, std::string trickle);
    ~SlowClient();
    SlowClient(SlowClient&& other) noexcept;
    SlowClient(const SlowClient&) = delete;
    SlowClient& operator=(const SlowClient&) = delete;
    SlowClient& operator=(SlowClient&&) = delete;

    // Sends the next byte of the trickle; false when all is sent or the
    // connection is gone.
    bool SendNext();
    // True once the server closed the connection or answered.
    bool Ended() const;

private:
    int sock_ = -1;
    std::string trickle_;
    std::size_t sent_ = 0;
};

// A request head that never ends: header lines without the blank line.
std::string EndlessHead();
// A complete head announcing a form body of bodyBytes bytes.
std::string HeadOfBody(std::size_t bodyBytes);

// Sends one byte on each client every interval from a thread of its own,
// until destroyed.
class Trickler {
public:
    Trickler(std::vector<SlowClient>& clients, std::chrono::milliseconds interval);
    ~Trickler();
    Trickler(const Trickler&) = delete;
    Trickler& operator=(const Trickler&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace tallysim::test
