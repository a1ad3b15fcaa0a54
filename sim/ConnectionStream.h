#pragma once
// One client connection as the HTTP library reads and writes it, with a
// clock: the head of each request (request line and headers) must arrive
// within one limit and its body within another, however slowly the bytes
// trickle in, and every wait ends soon after the server starts stopping.
#include <chrono>
#include <functional>
#include <string>

#include <httplib.h>

namespace tallysim {

class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration head;   // request line and headers of one request
        Clock::duration body;   // its body, from the end of the headers
        Clock::duration write;  // each write of the answer
    };

    // stopping tells when the server shuts down; it is asked between short
    // slices of every wait.
    ConnectionStream(socket_t sock, Limits limits, std::function<bool()> stopping);

    // Waits up to idle for the next request's first byte and starts the
    // clock of its head; false when none comes (or the server stops).
    bool AwaitRequest(Clock::duration idle);
    // False once a read ran out of time or the server stops: the connection
    // is in an unknown state and must be closed.
    bool usable() const { return usable_; }
    // True while the client is still connected (it has not closed or shut
    // its side) and the socket takes more of the answer at once.
    bool PeerWaiting() const;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

private:
    // Polls for events in short slices until one is there, the deadline
    // passes or the server stops.
    bool WaitFor(short events, Clock::time_point deadline) const;
    // The events of events that are there now, without waiting.
    short PollNow(short events) const;
    bool Fill();
    // Watches the bytes handed out for the blank line that ends the head,
    // and moves the clock on to the body's limit there.
    void Track(const char* data, std::size_t size);

    socket_t sock_;
    Limits limits_;
    std::function<bool()> stopping_;
    Clock::time_point deadline_;
    bool inHead_ = true;
    int headEndMatched_ = 0;  // how much of "\r\n\r\n" the last bytes matched
    bool usable_ = true;
    // Once a write failed the answer on the wire is cut short somewhere;
    // nothing may follow it.
    bool writeFailed_ = false;
    std::string buffer_;
    std::size_t offset_ = 0;
};

}  // namespace tallysim
