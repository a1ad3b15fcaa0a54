#pragma once
// A one-shot HTTP listener on 127.0.0.1 that keeps the raw bytes of the
// request it receives, for checks that must see exactly what went out
// (header spelling, a body sent with GET). It answers with the bytes it is
// given, then closes the connection.
#include <future>
#include <string>
#include <thread>

namespace tallygate::test {

class RequestCapture {
public:
    explicit RequestCapture(
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nrecorded");
    ~RequestCapture();
    RequestCapture(const RequestCapture&) = delete;
    RequestCapture& operator=(const RequestCapture&) = delete;

    std::string Url(const std::string& path) const;
    // The head (request line and headers) and the body, once received.
    std::string head();
    std::string body();

private:
    void Serve();

    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::promise<std::pair<std::string, std::string>> received_;
    std::shared_future<std::pair<std::string, std::string>> request_;
    std::thread thread_;
};

}  // namespace tallygate::test
